// An enabled Letter device printing to /dev/null, for the whole-page
// benchmarks and bench/one_page.cpp.
#pragma once
#include "bench/pages.h"
#include "core/device.h"

class BenchDevice {
public:
    BenchDevice(bool landscape, bool lowDensity);
    ~BenchDevice();
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    bool ok() const { return ok_; }
    const PDEVICE& pd() const { return pd_; }
    PDEVICE* device() { return &pd_; }

    // A page of the device's band geometry.
    BandSet MakePage(Ink ink) const;

    // One document of one page: STARTDOC, NEXTBAND until the empty
    // rectangle with each band filled from the page, ENDDOC. graphics:
    // whether the bands are marked drawn (an untouched page is sent as
    // blank without being looked at).
    bool PrintPage(const BandSet& page, bool graphics);

private:
    PDEVICE pd_{};
    bool ok_ = false;
};
