#include "main/app_main.hpp"

int main(int argc, char** argv) { return thornmere::app_main(argc, argv); }
