// lwsplit: splits a message file into numbered part files.
#include "conventions/process.h"
#include "splitter/splitter.h"

int main(int argc, char** argv) {
    return conv::run_program("LWSPLIT", argc, argv, lwsplit::run_lwsplit);
}
