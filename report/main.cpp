// swreport: shows what siftweed would kill now, and how the kill lists stand.
#include "report/swreport.h"

int main(int argc, char** argv) { return swreport::run(argc, argv); }
