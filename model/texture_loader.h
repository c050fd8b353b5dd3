#pragma once

#include <string>

// Starts the image library (initTextureDecoder). Once at start-up.
void initImageLibrary();
