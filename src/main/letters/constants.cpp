// The office's stationery constants: record 1 of MAST1, and the program's
// copies of its ZIP codes and telephone exchanges.
#include <string>

#include "main/kivo1.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "shared/ui/form.h"

namespace kivo {

void ZCOPYMAS(Kivo1& k) {
  k.GLO.HZIP = k.MAS.HZIP.view();
  k.GLO.SZIP = k.MAS.SZIP.view();
  k.GLO.HTEL = std::to_string(k.MAS.HTEL);
  k.GLO.STEL = std::to_string(k.MAS.STEL);
}

void FILLMASTER1(Kivo1& k) {
  Runtime& rt = k.rt;
  Window w(rt, 2, 4, 20, 74, 0x1E, Window::DoubleFrame, "FILLM1");
  w.show(2, 28, "fill master constants");
  w.separator(4, Frame::Double);
  w.separator(11, Frame::Double);
  w.show(5, 4, "These are the lines that will appear at the top of your stationery:");
  w.show(6, 4, "Line1:");
  w.show(7, 4, "Line2:");
  w.show(8, 4, "Line3:");
  w.show(9, 4, "Closing salutation:");
  w.show(10, 4, "The name to type below your signature:");
  w.show(12, 4, "The lines below should not need to be changed.  Press");
  w.show(12, 58, "Ctrl-Enter", 0x70);
  w.show(13, 52, "save this data.");
  w.show(14, 5, "House line 2:");
  w.show(15, 5, "House zip f5:");
  w.show(15, 29, "House tel f3:");
  w.show(16, 4, "Senate line 2:");
  w.show(17, 4, "Senate zip f5:");
  w.show(17, 28, "Senate tel f3:");
  w.show(18, 4, "Line 3 (for both):");
  w.show(19, 12, "Title:");
  w.hideCursor();

  // Record 1 holds the constants; start-up adds it when the file is empty.
  k.MAST1.file.get(1);
  const bool found = ERRORCODE() == 0;
  if (!found) k.MAST1.file.clear();
  k.ACTION = ui::kChange;

  ui::Form f(w, k.ui(), &k.MAST1.file);                    // 1: hidden
  w.entry(6, 11, k.MAS.HEAD1, "@s60").colors(0x1F, 0x1F);   // 2
  w.entry(7, 11, k.MAS.HEAD2, "@s60").colors(0x1F, 0x1F);   // 3
  w.entry(8, 11, k.MAS.HEAD3, "@s60").colors(0x1F, 0x1F);   // 4
  w.entry(9, 24, k.MAS.CLOSING, "@s20").colors(0x1F, 0x1F); // 5
  w.entry(10, 43, k.MAS.SIGNAME, "@s30").colors(0x1F, 0x1F);// 6
  w.entry(14, 19, k.MAS.HLINE2, "@s38").colors(0x1F, 0x1F); // 7
  w.entry(15, 19, k.MAS.HZIP, "@s5", opt::Overwrite).colors(0x1F, 0x1F);    // 8
  // ZIP codes and exchanges are typed over.  The exchanges are single bytes:
  // the entry refuses a value above 255 (it beeps, says why on the message
  // line and keeps the cursor there) rather than store another number.
  const std::string exchange = "Exchange: a number 0 to 255";
  w.entry(15, 43, k.MAS.HTEL, "@n3", opt::Overwrite).colors(0x1F, 0x1F).refusal(exchange);  // 9
  w.entry(16, 19, k.MAS.SLINE2, "@s20").colors(0x1F, 0x1F); // 10
  w.entry(17, 19, k.MAS.SZIP, "@s5", opt::Overwrite).colors(0x1F, 0x1F);    // 11
  w.entry(17, 43, k.MAS.STEL, "@n3", opt::Overwrite).colors(0x1F, 0x1F).refusal(exchange);  // 12
  w.entry(18, 23, k.MAS.LINE3, "@s30").colors(0x1F, 0x1F);  // 13
  w.entry(19, 19, k.MAS.TITLE, "@s9").colors(0x1F, 0x1F);   // 14
  f.commit();                                               // 15
  f.pause();                                                // 16
  f.messageAt(3, 23);
  f.storeWith([&] {
    if (found) return f.storeRecord();  // the lines changed here, over what is stored now
    k.MAST1.file.add();
    return ERRORCODE() == 0;
  });
  f.run();

  if (k.ACTION == ui::kDone) {
    // Stored: the next print run and every member form use the new values.
    ZCOPYMAS(k);
  } else {
    // Left without storing: the buffer goes back to what the file holds.
    k.MAST1.file.get(1);
    if (ERRORCODE() != 0) k.MAST1.file.clear();
    clearError();
  }
}

}  // namespace kivo
