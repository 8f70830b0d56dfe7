// SPDX-License-Identifier: Apache-2.0 OR MIT
// zanrs: protects files with a Reed-Solomon code and repairs them.
#include <iostream>
#include <string>
#include <vector>

#include "cli.hpp"
#include "progress.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zanrs::run(args, std::cout, std::cerr, zanrs::standardErrorIsTerminal());
}
