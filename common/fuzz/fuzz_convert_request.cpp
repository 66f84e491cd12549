// Fuzz target: the Converter's command line. The input is the arguments,
// each ended by a NUL byte. A refusal says why (or asks for the usage) and
// changes nothing; what is accepted lies within the ranges, and writes a
// line that reads back as the same request (its level to a hundredth of a
// degree) and writes itself again unchanged.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert_request.h"

namespace convert = vistamo::convert;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments;
    std::string word;
    for (size_t k = 0; k < size; ++k) {
        if (data[k] == 0) {
            arguments.push_back(word);
            word.clear();
        } else {
            word += char(data[k]);
        }
    }
    if (!word.empty())
        arguments.push_back(word);

    convert::ConvertRequest request;
    request.input = "untouched";
    convert::ParseProblem problem;
    if (!convert::parseConvertArguments(arguments, request, problem)) {
        if ((problem.line.empty() && !problem.showUsage) || request.input != "untouched")
            std::abort();
        return 0;
    }
    if (request.width < 1 || request.width > convert::kMaxSide || request.height < 1 ||
        request.height > convert::kMaxSide || request.bitrateMbps < 1 || request.bitrateMbps > convert::kMaxMbps)
        std::abort();
    if (convert::isVideo(request.mode) && (request.width % 2 || request.height % 2))
        std::abort();
    const std::vector<std::string> line = convert::toArguments(request);
    convert::ConvertRequest back;
    if (!convert::parseConvertArguments(line, back, problem))
        std::abort();
    convert::ConvertRequest same = back;
    same.level = request.level;
    if (same != request || std::fabs(back.level.pitch - request.level.pitch) > 0.006f ||
        std::fabs(back.level.roll - request.level.roll) > 0.006f)
        std::abort();
    if (convert::toArguments(back) != line)
        std::abort();
    return 0;
}
