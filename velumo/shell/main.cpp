#include "velumo/shell/run_velumo.h"

int main(int argc, char** argv) {
  return velumo::RunVelumo(argc, argv);
}
