#include "host/common/screen_words.h"

#include <cstdint>
#include <vector>

#include "pc/cp437.h"
#include "pc/text_view.h"

namespace host {
namespace {

constexpr unsigned kColumns = 80;
constexpr unsigned kRows = 25;
constexpr std::uint8_t kCheckMark = 0xFB;

struct Cell {
  std::uint8_t ch;
  std::uint8_t attr;
};

// Lines and blocks are the frame's, not words.
bool Blank(std::uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF || (ch >= 0xB0 && ch <= 0xDF); }

std::string Utf8(const std::vector<Cell>& cells, std::size_t from, std::size_t to) {
  std::string out;
  bool space = false;
  for (std::size_t i = from; i < to; ++i) {
    if (Blank(cells[i].ch)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += pc::Cp437ToUtf8(cells[i].ch);
  }
  return out;
}

void Append(std::string* out, const std::string& part, const char* separator) {
  if (part.empty()) return;
  if (!out->empty()) {
    // A sentence that ends in its own mark needs no other.
    const char last = out->back();
    *out += separator[0] == '.' && (last == '.' || last == '!' || last == '?' || last == ':') ? " " : separator;
  }
  *out += part;
}

// One field: captions as they stand, "[ ]Text" and "[√]Text" as the choice's
// text (with "selected" for the mark), "[answer....]" as the answer in its
// own colour without the dots that fill the area in the brackets' colour.
std::string FieldWords(const std::vector<Cell>& cells, std::size_t from, std::size_t to) {
  std::string text, choices;
  std::size_t i = from;
  while (i < to) {
    if (cells[i].ch != '[') {
      std::size_t j = i;
      while (j < to && cells[j].ch != '[') ++j;
      Append(&text, Utf8(cells, i, j), " ");
      i = j;
      continue;
    }
    if (i + 2 < to && cells[i + 2].ch == ']' && (Blank(cells[i + 1].ch) || cells[i + 1].ch == kCheckMark)) {
      std::size_t j = i + 3;
      while (j < to && cells[j].ch != '[') ++j;
      std::string choice = Utf8(cells, i + 3, j);
      if (cells[i + 1].ch == kCheckMark) choice += choice.empty() ? "selected" : " selected";
      Append(&choices, choice, ", ");
      i = j;
      continue;
    }
    std::size_t close = i + 1;
    while (close < to && cells[close].ch != ']') ++close;
    std::string answer;
    for (std::size_t k = i + 1; k < close; ++k) {
      if (cells[k].ch == '.' && cells[k].attr == cells[i].attr) continue;  // the area's own dots
      answer += cells[k].ch == 0 ? std::string(" ") : pc::Cp437ToUtf8(cells[k].ch);
    }
    while (!answer.empty() && answer.back() == ' ') answer.pop_back();
    Append(&text, answer.empty() ? "empty" : answer, " ");
    i = close < to ? close + 1 : to;
  }
  Append(&text, choices, " ");
  return text;
}

// The fields of a row: runs of cells parted by three blanks or more.
struct Span {
  std::size_t from, to;
};
std::vector<Span> Fields(const std::vector<Cell>& cells) {
  std::vector<Span> out;
  std::size_t i = 0;
  while (i < cells.size()) {
    while (i < cells.size() && Blank(cells[i].ch)) ++i;
    if (i == cells.size()) break;
    std::size_t end = i, j = i;
    while (j < cells.size()) {
      if (!Blank(cells[j].ch)) {
        end = ++j;
        continue;
      }
      std::size_t k = j;
      while (k < cells.size() && Blank(cells[k].ch)) ++k;
      if (k - j >= 3 || k == cells.size()) break;
      j = k;
    }
    out.push_back({i, end});
    i = end;
  }
  return out;
}

std::string RowWords(const std::vector<Cell>& cells) {
  std::string out;
  for (const Span& s : Fields(cells)) Append(&out, FieldWords(cells, s.from, s.to), ". ");
  return out;
}

}  // namespace

const char* StageName(ScreenStage stage) {
  switch (stage) {
    case ScreenStage::kIntro: return "intro";
    case ScreenStage::kForm: return "form";
    case ScreenStage::kPrompt: return "prompt";
    case ScreenStage::kClosing: return "closing screen";
    case ScreenStage::kNone: break;
  }
  return "";
}

ScreenWords WordsOnScreen(const pc::Machine& machine) {
  ScreenWords out;
  if (machine.video_mode() == 0x13) {
    out.stage = ScreenStage::kIntro;
    return out;
  }
  const pc::TextView view = pc::ViewOfText(machine);
  const unsigned top = view.start / kColumns;  // the memory row at the top of the view
  auto row_cells = [&](unsigned row) {
    std::vector<Cell> cells(kColumns);
    for (unsigned c = 0; c < kColumns; ++c) {
      const unsigned cell = (row * kColumns + c) & pc::TextView::kCellMask;
      cells[c] = {view.Char(cell), view.Attr(cell)};
    }
    return cells;
  };
  const unsigned cursor_row = view.cursor_cell / kColumns, cursor_column = view.cursor_cell % kColumns;

  // The page below the form's comes into view only for the prompt; the form
  // has its frame's corner in the top-left cell; what else has text is the
  // closing screen.
  const auto page = [&] {
    std::string words;
    for (unsigned r = 0; r < kRows; ++r) Append(&words, RowWords(row_cells(top + r)), ". ");
    return words;
  };
  const auto anything_in_view = [&] {
    for (unsigned i = 0; i < kRows * kColumns; ++i) {
      if (!Blank(view.Char(view.Cell(i)))) return true;
    }
    return false;
  };
  if (top >= kRows / 2 || cursor_row >= kRows) {
    out.stage = ScreenStage::kPrompt;
  } else if (view.Char(view.Cell(0)) == 0xDA) {
    out.stage = ScreenStage::kForm;
  } else if (anything_in_view()) {
    out.stage = ScreenStage::kClosing;
  }

  if (cursor_row >= top && cursor_row < top + kRows) {
    const std::vector<Cell> cells = row_cells(cursor_row);
    const std::vector<Span> fields = Fields(cells);
    const Span* at = nullptr;
    for (const Span& s : fields) {
      if (s.from <= cursor_column + 1 || at == nullptr) at = &s;  // the field the cursor is in or just past
      if (cursor_column < s.to) break;
    }
    if (at != nullptr) {
      out.words = FieldWords(cells, at->from, at->to);
      return out;
    }
  }
  out.words = page();
  return out;
}

}  // namespace host
