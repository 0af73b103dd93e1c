// The alg program: a console interpreter for relational algebra.
#include "main/driver.h"

int main(int argc, char** argv) { return alg_main(argc, argv); }
