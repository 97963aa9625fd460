#include "form/form_description.h"

#include <array>

#include "form/items.h"

namespace {

std::string Text(std::string_view text) { return std::string(text); }

}  // namespace

form_table::FormTable DescribeForm() {
  // FillItems works on the program's variables; they are kept aside and put
  // back, whatever state a run has them in.
  std::array<FormItem, kMaxItems> saved_items;
  for (int k = 0; k < kMaxItems; ++k) saved_items[k] = Items[k];
  const FormItem saved_template = ItemTemplate;
  const Integer saved_count = ItemCount;
  const Integer saved_current = CurrentItem;

  ItemsClearState();
  FillItems();
  form_table::FormTable table;
  for (Integer k = 1; k <= ItemCount && k <= kMaxItems; ++k) {
    FormItem& item = Item(k);
    form_table::Question question;
    question.caption = Text(item.Caption.View());
    question.choice = item.Kind == 'S';
    if (question.choice) {
      for (Integer i = 1; i <= item.OptionCount && i <= 6; ++i) question.choices.push_back(Text(Option(item, i).Text.View()));
    } else {
      question.max_length = item.MaxLength;
    }
    table.questions.push_back(std::move(question));
  }
  // SelectOption: the job item (9) gives items 10 to 12 their captions.
  table.job_choice = 8;
  table.job_questions = {9, 10, 11};
  for (const auto& row : JobQuestions) {
    std::vector<std::string> captions;
    for (const auto& caption : row) captions.push_back(Text(caption.View()));
    table.job_captions.push_back(std::move(captions));
  }
  // HandleKey types character 31 and every one above it.
  table.lowest_typed = 31;
  // WriteItemLine: a blank between a caption and its typed answer, none
  // before a choice; DOS line ends.
  table.typed_separator = Text(" ");
  table.choice_separator = Text("");
  table.line_end = Text("\r\n");

  for (int k = 0; k < kMaxItems; ++k) Items[k] = saved_items[k];
  ItemTemplate = saved_template;
  ItemCount = saved_count;
  CurrentItem = saved_current;
  return table;
}
