// The entry: runs start-up; an error that nothing catches ends the program with status 1.
#include <iostream>

#include "window/velqorin.hpp"
#include "workflows/workflows.hpp"

int main() {
    try {
        workflows::install();
        return window::run();
    } catch (const std::exception& e) {
        std::cerr << "velqorin: " << e.what() << std::endl;
        return 1;
    }
}
