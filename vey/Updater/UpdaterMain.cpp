/*
 * Hands the run to RunUpdater, whose result becomes the exit code.
 */
#include "vey/Updater/UpdaterProgram.h"

int main()
{
    return VEY::RunUpdater();
}
