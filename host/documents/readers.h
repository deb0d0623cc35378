// Each reader's opening, for OpenPages and the tests; the bytes are of the
// reader's kind by their magic number.
#pragma once
#include <new>

#include "host/documents/documents.h"

namespace documents {

std::unique_ptr<PageSource> OpenPdf(Bytes bytes, const std::string& name, const Options& options,
                                    std::string* error);
std::unique_ptr<PageSource> OpenPng(Bytes bytes, const std::string& name, const Options& options,
                                    std::string* error);
std::unique_ptr<PageSource> OpenJpeg(Bytes bytes, const std::string& name, const Options& options,
                                     std::string* error);
std::unique_ptr<PageSource> OpenTiff(Bytes bytes, const std::string& name, const Options& options,
                                     std::string* error);
std::unique_ptr<PageSource> OpenNetpbm(Bytes bytes, const std::string& name, const Options& options,
                                       std::string* error);

// Luminance of a colour (Rec. 601 weights), and of a colour with alpha laid
// over white paper.
inline uint8_t Luminance(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
}
inline uint8_t OverWhite(unsigned grey, unsigned alpha) {
    return static_cast<uint8_t>((grey * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Reads one page with decode(), which returns false with *error set. The page
// is left empty on any failure, running out of memory among them.
template <typename Decode>
ReadResult ReadGuarded(Page* page, const std::string& name, int number, std::string* error,
                       Decode decode) {
    try {
        if (decode()) return ReadResult::kPage;
    } catch (const std::bad_alloc&) {
        *error = name + ": out of memory for page " + std::to_string(number);
    }
    page->Clear();
    return ReadResult::kError;
}

// A single-page source over a page made when it is first asked for.
class SinglePageSource : public PageSource {
public:
    explicit SinglePageSource(std::string name) : name_(std::move(name)) {}
    ReadResult Next(Page* page, std::string* error) override;

protected:
    // The page, or false with *error naming the document and the problem.
    virtual bool Decode(Page* page, std::string* error) = 0;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    bool done_ = false;
};

}  // namespace documents
