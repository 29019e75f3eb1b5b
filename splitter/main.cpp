// lwsplit: splits a message file into numbered part files.
#include "program/process.h"
#include "splitter/splitter.h"

int main(int argc, char** argv) {
    return dos::run_program("LWSPLIT", argc, argv, lwsplit::run_lwsplit);
}
