#include "toolkit/photo.hpp"

#include <Magick++.h>
#include <tk.h>

#include <mutex>
#include <vector>

#include "toolkit/tk.hpp"

namespace tk {

void photo_from_file(const std::string& name, const std::string& path, int width, int height) {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // The pictures are tiny: worker threads would only spin and burn the processor.
        MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1);
    });
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    try {
        Magick::Image image;
        // The library raises its warnings as exceptions too (libpng's about an out-of-range
        // gAMA chunk, say); a picture that decoded is used all the same, errors still throw.
        image.quiet(true);
        image.read(path);
        if (image.columns() == 0 || image.rows() == 0)
            throw TclError("Cannot read the picture '" + path + "': it holds no pixels");
        Magick::Geometry size(static_cast<unsigned>(width), static_cast<unsigned>(height));
        size.aspect(true);  // the exact size asked, not the picture's proportions
        image.filterType(Magick::LanczosFilter);
        image.resize(size);
        image.write(0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), "RGBA", Magick::CharPixel,
                    rgba.data());
    } catch (const Magick::Exception& e) {
        throw TclError("Cannot read the picture '" + path + "': " + e.what());
    }
    call({"image", "create", "photo", name, "-width", width, "-height", height});
    Tk_PhotoHandle photo = Tk_FindPhoto(current(), name.c_str());
    if (photo == nullptr) throw TclError("Cannot make the photo image " + name);
    Tk_PhotoImageBlock block;
    block.pixelPtr = rgba.data();
    block.width = width;
    block.height = height;
    block.pitch = width * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    if (Tk_PhotoPutBlock(current(), photo, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK)
        throw TclError("Cannot fill the photo image " + name);
}

}  // namespace tk
