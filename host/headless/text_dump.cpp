/*
 * Writes the machine's display state as one header line and, in text modes, the visible characters
 * followed by their attributes in hex. Both passes read the same 25 by 80 cells through one
 * TextView, so the two blocks match cell for cell.
 */
#include "host/headless/text_dump.h"

#include "pc/cp437.h"
#include "pc/text_view.h"

namespace host {
namespace {

constexpr unsigned kColumns = 80;
constexpr unsigned kRows = 25;

}  // namespace

std::string DumpHeader(const pc::Machine& machine) {
  return "mode " + std::to_string(machine.video_mode()) + " start " +
         std::to_string(machine.shown_start_address()) + " rowscan " +
         std::to_string(machine.shown_row_scan()) + " cursor " +
         std::to_string(machine.cursor_location());
}

std::string TextDump(const pc::Machine& machine) {
  std::string out = DumpHeader(machine) + "\n";
  // Mode 0x13 is a graphics mode and has no character cells, so the header is the whole dump.
  if (machine.video_mode() == 0x13) return out;

  // Whole rows from the one the start address falls in: a dump reads the same
  // whatever the smooth-scroll phase.
  pc::TextView view = pc::ViewOfText(machine);
  // Integer division drops the column: a start of 165 becomes 160, the third row. The header keeps
  // the exact start.
  view.start = machine.shown_start_address() / kColumns * kColumns;
  auto cell_byte = [&](unsigned i, unsigned which) {
    const unsigned cell = view.Cell(i);
    return which == 0 ? view.Char(cell) : view.Attr(cell);
  };
  for (unsigned row = 0; row < kRows; ++row) {
    for (unsigned col = 0; col < kColumns; ++col) {
      out += pc::Cp437ToUtf8(cell_byte(row * kColumns + col, 0));
    }
    out += '\n';
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned row = 0; row < kRows; ++row) {
    for (unsigned col = 0; col < kColumns; ++col) {
      const std::uint8_t attr = cell_byte(row * kColumns + col, 1);
      // High four bits first, so attribute 0x1F is written as "1F".
      out += kHex[attr >> 4];
      out += kHex[attr & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace host
