#pragma once

#include <string>

// Folder and name joined by one backslash; none is added when the folder already ends in one.
// An empty folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);

// Starts the image library (initTextureDecoder). Once at start-up.
void initImageLibrary();
