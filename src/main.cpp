// Entry point: settles the HTTPS configuration and picks the face.
#include <cstdio>

int main() {
    std::puts("orvella-solarwinds-setup");
    return 0;
}
