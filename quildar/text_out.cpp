/*
 * write() only collects bytes until 64 KiB are reached, so a caller must end with flush() for the
 * rest.
 */
#include "text_out.h"

namespace quildar {

void TextOut::write(std::string_view bytes) {
    if (!ok_ || bytes.empty()) return;
    last_ = static_cast<unsigned char>(bytes.back());
    buffer_.append(bytes);
    if (buffer_.size() >= kBlock) flush();
}

bool TextOut::flush() {
    if (ok_ && !buffer_.empty()) ok_ = file_.write(buffer_).ok();
    buffer_.clear();
    return ok_;
}

}  // namespace quildar
