// swundo: looks back at what siftweed runs killed and deleted, and puts it back.
#include "undo/swundo.h"

int main(int argc, char** argv) { return swundo::run(argc, argv); }
