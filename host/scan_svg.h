// timeline.svg: a scan's picture, label against tape time, blank tape shaded,
// every break marked, numbered and listed, with timecode ticks and a legend.
#ifndef HOST_SCAN_SVG_H
#define HOST_SCAN_SVG_H

#include <string>

#include "scan_breaks.h"
#include "scan_report.h"

namespace vdxhost {

// The picture as an SVG document. Each break has one element of class
// "break-marker".
std::string timeline_svg(const ScanFindings& found, const ScanEnd& end);

} // namespace vdxhost

#endif
