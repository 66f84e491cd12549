// motion-analyse: the stabilization's analysis of one two-lens video, not
// cached, for benchmarks and for looking at a file's motion by hand.
//
//   motion-analyse FILE [TRACK]
//
// Prints the frames measured, the frames that kept the prediction and the
// time it took; writes the orientations to TRACK (a motion track) when
// given. Exit 1 with one line when the file cannot be analysed.
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

#include "local_names.h"
#include "motion_analysis.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: motion-analyse FILE [TRACK]\n");
        return 2;
    }
    vistamo::base::useByteExactNames();
    const QString path = QFile::decodeName(argv[1]);
    bool image = false;
    bool supported = false;
    const QString problem = vistamo::base::checkMediaFile(path, &supported, &image);
    if (!problem.isEmpty() || !supported) {
        std::fprintf(stderr, "motion-analyse: %s: %s\n", argv[1],
                     problem.isEmpty() ? "not a file we open" : problem.toUtf8().constData());
        return 1;
    }
    const vistamo::base::MediaFile file = vistamo::base::readMediaFile(path, image);
    vistamo::motion::MotionTrack track;
    std::string why;
    QElapsedTimer clock;
    clock.start();
    if (!vistamo::motion::analyseMotion(file, track, why, nullptr)) {
        std::fprintf(stderr, "motion-analyse: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    int predicted = 0;
    for (const auto& s : track.samples)
        predicted += s.predicted;
    std::printf("%zu frames, %d kept the prediction, %.2f s\n", track.samples.size(), predicted,
                double(clock.elapsed()) / 1000);
    if (argc == 3 && !vistamo::motion::writeTrackFile(argv[2], track, &why)) {
        std::fprintf(stderr, "motion-analyse: cannot write %s: %s\n", argv[2], why.c_str());
        return 1;
    }
    return 0;
}
