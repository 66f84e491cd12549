/*
 * Adds Spherical Video V1 metadata: a "uuid" box holding a fixed identifier and an RDF/XML
 * description, appended to each track whose media handler is "vide". injectSpherical runs this
 * change, followed by the V2 boxes, through rewriteMp4 and translates its status into an
 * InjectStatus. injectSphericalMetadata wraps that for std::string paths and returns 0 or -1.
 */
#include "spherical_metadata.h"

#include "box_io.h"
#include "mp4_log.h"
#include "mp4_rewrite.h"
#include "spherical_v2.h"

namespace mp4 {
namespace {

// The UUID that the Spherical Video V1 format gives its box.
const unsigned char kSphericalUuid[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                          0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};

// The four-character handler type of an "hdlr" box, empty when unreadable.
std::string handlerType(QIODevice& input, const Box& hdlr) {
    // The handler type sits 8 bytes into the content, after the version and flags and a 4-byte
    // predefined field; content shorter than 12 bytes or a failed read yields an empty string,
    // which never matches.
    char type[4];
    if (hdlr.contentSize < 12 || !io::seek(input, hdlr.contentStart() + 8) ||
        !io::readExact(input, type, 4))
        return {};
    return std::string(type, 4);
}

// A track is video when any container "mdia" in it holds an "hdlr" of type "vide"; leaf "mdia"
// boxes are skipped.
bool isVideoTrack(QIODevice& input, Container& trak) {
    for (auto& child : trak.children) {
        if (!child->is("mdia") || child->boxKind() != 1)
            continue;
        trace("element.name %s", child->boxType);
        for (auto& grandChild : static_cast<Container&>(*child).children)
            if (grandChild->is("hdlr") && handlerType(input, *grandChild) == "vide")
                return true;
    }
    return false;
}

}  // namespace

std::string sphericalXml() {
    const std::string header =
        "<?xml version=\"1.0\"?><rdf:SphericalVideo\n"
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
        "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">";
    const std::string body =
        "<GSpherical:Spherical>true</GSpherical:Spherical>"
        "<GSpherical:Stitched>true</GSpherical:Stitched>"
        "<GSpherical:StitchingSoftware>Spherical Metadata Tool</GSpherical:StitchingSoftware>"
        "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>";
    const std::string footer = "</rdf:SphericalVideo>";
    return header + body + footer;
}

// The short 8-byte header is used; contentSize counts the 16 identifier bytes plus the XML, and
// the payload makes the box save from memory instead of copying from the input.
std::unique_ptr<Box> makeSphericalBox() {
    const std::string xml = sphericalXml();
    auto box = std::make_unique<Box>();
    box->setType("uuid");
    box->headerSize = 8;
    box->payload = std::make_unique<std::vector<char>>();
    box->payload->insert(box->payload->end(), reinterpret_cast<const char*>(kSphericalUuid),
                         reinterpret_cast<const char*>(kSphericalUuid) + 16);
    box->payload->insert(box->payload->end(), xml.begin(), xml.end());
    box->contentSize = box->payload->size();
    return box;
}

// Only container "trak" boxes directly under moov are tested; tracks are returned in file order.
std::vector<Container*> videoTracks(Mpeg4Container& file, QIODevice& input) {
    std::vector<Container*> tracks;
    auto& moov = static_cast<Container&>(*file.moov);
    for (auto& child : moov.children) {
        trace("element.name %s", child->boxType);
        if (child->is("trak") && child->boxKind() == 1 && isVideoTrack(input, static_cast<Container&>(*child)))
            tracks.push_back(static_cast<Container*>(child.get()));
    }
    return tracks;
}

// addChild refuses a box whose type is already present, so a track that already has any "uuid"
// child gets none and is not counted.
int addSphericalBoxes(Mpeg4Container& file, QIODevice& input) {
    int added = 0;
    for (Container* trak : videoTracks(file, input)) {
        if (trak->addChild(makeSphericalBox())) {
            trace("ele_metadata add");
            ++added;
        }
    }
    // Sizes are recomputed so the tree reflects the new boxes before the V2 boxes are added.
    file.resize();
    trace("mpeg4_file resize \r\n");
    return added;
}

InjectResult injectSpherical(const QString& inputPath, const QString& outputPath) {
    InjectResult result;
    const RewriteResult rewritten =
        rewriteMp4(inputPath, outputPath, [&result](Mpeg4Container& tree, QIODevice& input, std::string&) {
            result.boxesAdded = addSphericalBoxes(tree, input);
            result.v2EntriesAdded = addSphericalV2Boxes(tree, input);
            tree.print("");
            trace(" save file start \r\n");
            return true;
        });
    // The detail is copied for every status; on success rewriteMp4 leaves it empty.
    result.detail = rewritten.detail;
    switch (rewritten.status) {
    case RewriteStatus::Ok: trace(" save file end \r\n"); break;
    case RewriteStatus::SameFile: result.status = InjectStatus::SameFile; break;
    case RewriteStatus::CannotOpenInput: result.status = InjectStatus::CannotOpenInput; break;
    case RewriteStatus::NotMp4:
        trace("Error file could not be opened.\n");
        result.status = InjectStatus::NotMp4;
        break;
    case RewriteStatus::Fragmented: result.status = InjectStatus::Fragmented; break;
    case RewriteStatus::CannotChange:  // the spherical boxes always go in
    case RewriteStatus::CannotWrite: result.status = InjectStatus::CannotWrite; break;
    case RewriteStatus::CannotMoveOffsets: result.status = InjectStatus::CannotMoveOffsets; break;
    }
    return result;
}

}  // namespace mp4

// Paths are converted from the local 8-bit encoding; the result keeps only success as 0 and any
// failure as -1, dropping the detail and counts.
int injectSphericalMetadata(const std::string& inputPath, const std::string& outputPath) {
    const mp4::InjectResult result = mp4::injectSpherical(QString::fromLocal8Bit(inputPath.c_str()),
                                                          QString::fromLocal8Bit(outputPath.c_str()));
    return result.status == mp4::InjectStatus::Ok ? 0 : -1;
}
