#include "form/items.h"

FormItem Items[kMaxItems];
FormItem ItemTemplate;
Integer ItemCount;
Integer CurrentItem;

// Every entry is padded to 28 characters with the colon last, so a question
// drawn over another one covers it completely.
const PString<35> JobQuestions[3][6] = {
    {"How much u courier a week  :", "Board / site name          :",
     "What can u supply          :", "How good are u             :",
     "What language do u code in :", "What type of art (VGA,ANSi):"},
    {"Can u call 4 free          :", "Board number / IP addr     :",
     "How much can u supply      :", "How fast are u             :",
     "What do u code (demos,appz):", "How many arts a week       :"},
    {"Can u call LD              :", "Number of nodes/users/gigs :",
     "How do u supply            :", "Your expiriences (years...):",
     "Your expiriences (years...):", "Your expiriences (years...):"},
};

namespace {

// Each item is composed in the template and copied whole, so whatever a row
// leaves alone is carried over from the rows before it.
void StoreTemplate(int k) { Item(k) = ItemTemplate; }

void ComposeInput(const PString<40>& caption, Integer maxLength) {
  ItemTemplate.Kind = 'I';
  ItemTemplate.Caption = caption;
  ItemTemplate.MaxLength = maxLength;
}

}  // namespace

void FillItems() {
  ItemCount = 15;
  CurrentItem = 1;

  ComposeInput("Handle:", 20);
  ItemTemplate.Selected = 1;
  StoreTemplate(1);

  ComposeInput("Real Name:", 22);
  ItemTemplate.Selected = 1;
  StoreTemplate(2);

  ItemTemplate.Kind = 'S';
  ItemTemplate.Caption = "Age:";
  Option(ItemTemplate, 1).Text = "<18";
  Option(ItemTemplate, 2).Text = "18-25";
  Option(ItemTemplate, 3).Text = ">25";
  ItemTemplate.OptionCount = 3;
  ItemTemplate.Selected = 1;
  StoreTemplate(3);

  ItemTemplate.Kind = 'S';
  ItemTemplate.Caption = "Sex:";
  Option(ItemTemplate, 1).Text = "Male";
  Option(ItemTemplate, 2).Text = "Female";
  ItemTemplate.OptionCount = 2;
  ItemTemplate.Selected = 1;
  StoreTemplate(4);

  ComposeInput("Years of BBSing:", 2);
  ItemTemplate.Selected = 1;
  StoreTemplate(5);

  ComposeInput("Years of tradeing:", 2);
  ItemTemplate.Selected = 1;
  StoreTemplate(6);

  ComposeInput("Other groups you are member of:", 36);
  StoreTemplate(7);

  ComposeInput("References:", 56);
  StoreTemplate(8);

  ItemTemplate.Kind = 'S';
  ItemTemplate.Caption = "Job:";
  Option(ItemTemplate, 1).Text = "Courier";
  Option(ItemTemplate, 2).Text = "Sysop";
  Option(ItemTemplate, 3).Text = "Supplier";
  Option(ItemTemplate, 4).Text = "Cracker";
  Option(ItemTemplate, 5).Text = "Coder";
  Option(ItemTemplate, 6).Text = "Artist";
  ItemTemplate.OptionCount = 6;
  ItemTemplate.Selected = 1;
  StoreTemplate(9);

  // The job questions start as those of the first job, the one selected now.
  for (int r = 1; r <= 3; ++r) {
    ComposeInput(JobQuestions[r - 1][0], 39);
    ItemTemplate.Selected = 1;
    StoreTemplate(9 + r);
  }

  ComposeInput("Why do u want to join:", 45);
  ItemTemplate.Selected = 1;
  StoreTemplate(13);

  // The two continuation lines keep their colons under the first line's.
  ComposeInput("                     :", 45);
  ItemTemplate.Selected = 1;
  StoreTemplate(14);

  ComposeInput("                     :", 45);
  ItemTemplate.Selected = 1;
  StoreTemplate(15);
}

void ItemsClearState() {
  for (FormItem& item : Items) item = FormItem{};
  ItemTemplate = FormItem{};
  ItemCount = 0;
  CurrentItem = 0;
}
