#include "app/program.h"

#include "app/exit_prompt.h"
#include "app/keyboard.h"
#include "form/application.h"
#include "form/drawing.h"
#include "form/items.h"
#include "form/keys.h"
#include "intro/intro.h"
#include "pc/pc.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_screen.h"

#ifndef ResetModeOnNo
#error "build with ResetModeOnNo defined to 1 (appform) or 0 (appform-b)"
#endif

namespace {

constexpr Byte kAnswerYes = 1;
constexpr Byte kAnswerNo = 2;
constexpr Byte kAnswerAbort = 3;

// What the run-time start-up does before the main block: every module
// variable starts at zero.
void ClearModuleVariables() {
  KeyboardClearState();
  TextScreenClearState();
  PaletteClearState();
  ItemsClearState();
}

// The form is revealed in stages: drawn all white on black colours, swept by
// the light bar, flashed white and settled into the saved colours.
void OpenForm() {
  NewPalette(FlashPalette);
  ReadPalette(FlashPalette);  // the intro leaves every colour black
  SetVideoMode(3);
  ClearScreen();
  FadeTo(0, TextPalette);  // the mode set brought the default colours back
  FillItems();
  ScrollTo(0);
  ClearScreen();
  FadeTo(0, TextPalette);

  FlashMode = 1;
  DrawFrame();
  DrawForm();
  LightSweep();

  // Entry 0, the background, stays as read; every text colour shows white.
  for (int entry = 1; entry <= 64; ++entry) {
    for (int component = 0; component < 3; ++component) FlashPalette->Entry[entry][component] = 63;
  }
  LoadPalette(FlashPalette);
  FlashMode = 0;
  DrawFrame();
  DrawForm();
  CrossFade(FlashPalette, TextPalette);
}

// The loop tests before it polls: the Esc that ends it has already been
// handed to HandleKey, which ignores it.
void RunForm() {
  while (KeyEvent.CharCode() != kcEsc) PollKeyboard();
}

// Back from the prompt page to the form, 2 scan lines a frame; keys taken on
// the way act on the form, and the last one is what the main loop tests first.
void ScrollBackToForm() {
  for (Integer i = 200; i >= 0; --i) {
    ScrollTo(static_cast<Word>(2 * i));
    PollKeyboard();
  }
}

}  // namespace

void PollKeyboard() {
  TakeKeyEvent();
  HandleKey();
}

void ProgramMain() {
  ClearModuleVariables();
  FlashMode = 1;

  NewPalette(TextPalette);
  ReadPalette(TextPalette);
  FadeTo(0, TextPalette);
  ShowIntro();
  OpenForm();

  for (;;) {
    RunForm();
    const Byte answer = AskMakeFile();
    if (answer == kAnswerAbort) {
      ScrollBackToForm();
      continue;
    }
    if (answer == kAnswerYes) {
      WriteApplication("VtX.ApP");
    } else if (answer == kAnswerNo) {
#if ResetModeOnNo
      SetVideoMode(3);
#endif
    }
    break;
  }

  LoadPalette(TextPalette);
  DisposePalette(TextPalette);
  DisposePalette(FlashPalette);
  pc::Halt(0);
}
