// siftweed: filters the reader's group files, then hands back to the reader.
#include "conventions/process.h"
#include "filter/run_control.h"

int main(int argc, char** argv) {
    return conv::run_program("SIFTWEED", argc, argv, siftweed::run_siftweed);
}
