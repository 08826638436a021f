#include "app/Entry.h"

int main(int argc, char** argv) {
    return quvo::RunWizard(argc, argv);
}
