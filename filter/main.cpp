// siftweed: filters the reader's group files, then hands back to the reader.
#include "program/process.h"
#include "filter/run_sequence.h"

int main(int argc, char** argv) {
    return dos::run_program("SIFTWEED", argc, argv, siftweed::run_siftweed);
}
