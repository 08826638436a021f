/*
 * Calls DropCodeLoadingSettingsWhenSecure before anything else, then returns RunWizard's result as
 * the exit status.
 */
#include "app/Entry.h"
#include "base/TrustedSetting.h"

int main(int argc, char** argv) {
    quvo::DropCodeLoadingSettingsWhenSecure();
    return quvo::RunWizard(argc, argv);
}
