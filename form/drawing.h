// Drawing the form: frame, items, check marks and answers.
#pragma once

#include "form/items.h"

void DrawFrame();
void DrawItem(FormItem& item, Integer column, Integer row);
void SelectOption(FormItem& item, Integer n);
void DrawForm();
