// The questionnaire as plain data, for those who read its application files
// outside the program: the captions, answer lengths and choices FillItems
// puts in the table, the job questions, and how WriteApplication lays out a
// line and HandleKey takes typed characters. Nothing here refers to the
// program's own types, so a reader includes this header alone of the
// program's (it has an include root of its own, cmake/IncludeRoots.cmake).
#pragma once

#include <string>
#include <vector>

namespace form_table {

// Every text is in code page 437, byte for byte as the program holds it.
struct Question {
  std::string caption;  // as drawn on the form and written in the file
  bool choice = false;  // picked with Left and Right; otherwise typed
  int max_length = 0;   // typed: the most characters the answer takes
  // A choice's texts in order; the first is picked when the form opens.
  std::vector<std::string> choices;
};

struct FormTable {
  // In the form's order; the first has the focus when the form opens, Down
  // moves to the next.
  std::vector<Question> questions;
  // The choice that picks the job, and the questions whose captions follow
  // it: while it has the focus, picking its choice j gives question
  // job_questions[r] the caption job_captions[r][j]. Indexes from 0.
  int job_choice = -1;
  std::vector<int> job_questions;
  std::vector<std::vector<std::string>> job_captions;
  // Typed answers take every character from this one up to 255.
  int lowest_typed = 256;
  // A line of the file: the caption, then for a typed answer this and the
  // answer, for a choice this and the choice's text; then the line end.
  // After the last question's line an empty line ends the file.
  std::string typed_separator;
  std::string choice_separator;
  std::string line_end;
};

}  // namespace form_table
