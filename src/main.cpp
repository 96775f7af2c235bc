// The program's entry: everything happens in run_application.
#include "lib/application.hpp"
#include "platform/paths.hpp"

int main(int argc, char** argv) {
  brevalon::process::set_args(argc, argv);
  brevalon::run_application();
  return 0;
}
