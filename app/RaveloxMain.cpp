// The program's entry point; kept out of the app library so that tests link the library without a main.
#include "app/RaveloxApplication.h"

START_JUCE_APPLICATION(RaveloxApplication)
