#include "model/texture_loader.h"

#include "model/texture_decoder.h"

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '\\') {
        return folder + name;
    }
    return folder + '\\' + name;
}

void initImageLibrary() {
    initTextureDecoder();
}
