// controller-sim: writes controller rows for the gateway's event readers; see --help.
#include <string>
#include <vector>

#include "tools/controller_sim.h"

int main(int argc, char** argv) {
  return controlador::RunControllerSim(std::vector<std::string>(argv + 1, argv + argc));
}
