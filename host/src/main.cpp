/*
 * Passes the whole command line, program name included, to run and exits with its result.
 */
#include <string>
#include <vector>

#include "lib/run.h"

int main(int argc, char** argv) { return velorn::lib::run(std::vector<std::string>(argv, argv + argc)); }
