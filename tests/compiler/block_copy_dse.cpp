// The smallest program we have that GCC 12 on x86-64 gets wrong at -O2: a
// caption stored into a template record is lost when the whole record is
// copied right afterwards. The copy is expanded as an aligned `rep movsq`
// with a head and a tail move, and the RTL dead-store pass (-fdse) takes the
// stores into the template as dead although the copy reads them. -O1, -Os,
// -fno-dse, a memcpy call (-mstringop-strategy=libcall) or clang get it
// right; -fno-strict-aliasing and -fno-lifetime-dse do not help, and UBSan
// finds nothing. form/items.cpp fills its table in this way and is built
// with the workaround.
//
// Exit status 0 when the copy holds the caption. With --expect-fault the
// meaning turns round: 0 when the compiler still shows the fault, 1 with a
// note when it no longer does (then the workaround can go).
#include <cstdio>
#include <cstring>

namespace {

template <int N>
struct Str {
  unsigned char Len = 0;
  unsigned char Ch[N] = {};
  Str() = default;
  Str(const char* s) { Assign(s, std::strlen(s)); }  // NOLINT: literals convert
  template <int M>
  Str(const Str<M>& o) {  // NOLINT: as the program's strings convert
    Assign(reinterpret_cast<const char*>(o.Ch), o.Len);
  }
  void Assign(const char* s, std::size_t n) {
    Len = static_cast<unsigned char>(n > N ? N : n);
    if (Len > 0) std::memcpy(Ch, s, Len);
  }
};

struct Rec {
  short Head[80];
  Str<40> Caption;
  char Tail[64];
};

}  // namespace

Rec Items[4];
Rec Tmpl;
const Str<35> Table[2] = {"one", "two"};

void Fill() {
  for (int r = 0; r < 2; ++r) {
    Tmpl.Caption = Table[r];
    Items[r] = Tmpl;
  }
  Tmpl.Caption = "three";
  Items[2] = Tmpl;
  Tmpl.Caption = "four";
  Items[3] = Tmpl;
}

int main(int argc, char** argv) {
  const bool expect_fault = argc > 1 && std::strcmp(argv[1], "--expect-fault") == 0;
  Fill();
  const Str<40>& got = Items[2].Caption;
  const bool right = got.Len == 5 && std::memcmp(got.Ch, "three", 5) == 0;
  std::printf("Items[2].Caption = \"%.*s\" (want \"three\")\n", got.Len, reinterpret_cast<const char*>(got.Ch));
  if (expect_fault && right) {
    std::printf("this compiler no longer drops the stores: the -fno-dse on form/items.cpp can go\n");
  }
  return right != expect_fault ? 0 : 1;
}
