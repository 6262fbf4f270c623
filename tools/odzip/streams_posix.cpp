// odzip on POSIX: arguments are already UTF-8.
#include <cstdio>

#include "odzip.h"

namespace odzip {

std::vector<std::string> utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void prepareStreams() {
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

}  // namespace odzip
