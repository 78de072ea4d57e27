// KIVO1, the main program: its context (the ten open files with their record
// buffers, ACTION, MESSAGE and the GLO globals) and its procedures.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/str.h"
#include "runtime/services/runtime.h"
#include "shared/data/mailings.h"
#include "shared/data/records.h"
#include "shared/ui/globals.h"

namespace kivo {

struct Kivo1 {
  explicit Kivo1(Runtime& rt);

  Runtime& rt;

  // The ten files, in the order they are opened.
  data::CNAMES CNAMES;
  data::M2C2M M2C2M;
  data::MNAMES MNAMES;
  data::TOPICS TOPICS;
  data::MAST1 MAST1;
  data::BUILDS BUILDS;
  data::DOW DOWFILE;  // the file DOW; its record buffer is DOW below
  data::STATESCG STATESCG;
  data::LETTERS LETTERS;
  data::CTYPES CTYPES;

  // The record buffers under their prefixes: MNA.LNAME, CNA.CCODE, ...
  data::CNA_RECORD& CNA = CNAMES.RECORD;
  data::M2C_RECORD& M2C = M2C2M.RECORD;
  data::MNA_RECORD& MNA = MNAMES.RECORD;
  data::TOP_RECORD& TOP = TOPICS.RECORD;
  data::MAS_RECORD& MAS = MAST1.RECORD;
  data::BLD_RECORD& BLD = BUILDS.RECORD;
  data::DOW_RECORD& DOW = DOWFILE.RECORD;
  data::STA_RECORD& STA = STATESCG.RECORD;
  data::LET_RECORD& LET = LETTERS.RECORD;
  data::CTY_RECORD& CTY = CTYPES.RECORD;

  // Shared between tables and forms.
  int16_t ACTION = 0;
  Str<30> MESSAGE;
  ui::Globals ui() { return {ACTION, MESSAGE}; }

  // Letter printing.
  Str<30> RPT_DEVICE;
  Str<4> PRN_PORT{"LPT1"};
  int16_t RPT_PAGE = 0, RPT_LINE = 0;
  Str<1> SEL_LCODE;
  Str<40> SEL_LDESC;

  struct Glo {
    Str<5> HZIP, SZIP;      // ZIP prefixes of House and Senate offices
    Str<4> HTEL, STEL;      // telephone exchanges, as text
    Str<4> MCODE;
    Str<60> TITLE;
    Str<4> CCODE;           // the current committee
    Str<1> BODY;            // the chamber chosen in SHJM
    Str<6> BODYNAME;
    Str<4> MAINCODE, SUBCODE;
    Str<55> MAINNAME, SUBNAME;
  } GLO;

  // The files in opening order with their names, for G_OPENFILES and tests.
  struct OpenStep {
    const char* name;
    store::File* file;
    bool createWhenMissing;
  };
  std::vector<OpenStep> openSteps();
  // Tests keep their data in a folder of their own.
  void setDirectory(const std::filesystem::path& dir);
  // The data folder (empty: the current directory); the report file and
  // the names typed for copies are taken from it.
  std::filesystem::path folder;
};

// The main procedure and the shell.
void KIVO1(Kivo1& k);
void G_OPENFILES(Kivo1& k);
void KIVOM(Kivo1& k);
void ZKIVOSU(Kivo1& k);
// At start, once a day: a notice when the member list is of a Congress that
// has ended (the folder's CONGRESS.TXT), naming the command that updates it.
void ZOUTDATE(Kivo1& k);
void ZSCRDAT(Kivo1& k);
void LETTERSM(Kivo1& k);
void UMENU(Kivo1& k);
void SHJM(Kivo1& k);
void NOTOP(Kivo1& k);
void ZCALLCL(Kivo1& k);

// Letters: tagging members, choosing the letter, the stationery constants.
void LTAGMEMB(Kivo1& k);
void TAGEM(Kivo1& k);
void ZCLEARLT(Kivo1& k);
void SELLT(Kivo1& k);
void SELLNUL(Kivo1& k);
void FILLMASTER1(Kivo1& k);
void ZCOPYMAS(Kivo1& k);  // the ZIP codes and exchanges of MAST1 into GLO

// Committee headings.
void ZFSHJS(Kivo1& k);
void ZFILLMEM(Kivo1& k);

// The committee lists and the steps that open a committee.
void CMAINST(Kivo1& k);
void CMAINSAT(Kivo1& k);
void SUBCT(Kivo1& k);
void NGETCC(Kivo1& k);
void SCOMITF(Kivo1& k);

// The membership lists of a committee, and tagging or untagging all its
// members (the number changed is returned).
void CMEMBST(Kivo1& k);
void SCMEMBST(Kivo1& k);
void OMEMBT(Kivo1& k);
void OMEMBT2(Kivo1& k);
void M2C2MAIN(Kivo1& k);
int ZTAGEM(Kivo1& k, const Str<4>& ccode);
int ZUTAGEM(Kivo1& k, const Str<4>& ccode);

// The line of a member in the committee membership lists, from the member
// code and the position on the committee; `how` is 1.  A code without a
// member record gives the code and a notice.
std::string ZFULLDAT(Kivo1& k, const Str<4>& mcode, const Str<1>& pos, int how);

// Letter printing and the report's destinations.
void LPRINT(Kivo1& k);
void LPRINTSU(Kivo1& k);
// What a mail merge run knows of its letters beyond the report file: a
// mailing log row per letter (member and name as printed), which the log
// gets with the time and destination for each printer or file the report
// reaches, and the address blocks and the sender's lines for envelopes and
// labels (UTF-8).  None for a report that is not a mail merge.
struct PrintRun {
  std::vector<data::Mailing> letters;
  std::vector<std::vector<std::string>> addresses;
  std::vector<std::string> sender;
};
void ROUTE_FILE(Kivo1& k, const std::string& fileName, const PrintRun* run = nullptr);
void SHOW_FILE(Kivo1& k, const std::string& fileName, uint8_t mode);
uint8_t GET_CPY(Kivo1& k);
uint8_t PRINTR_READY(Kivo1& k);
std::string GET_FILENAME(Kivo1& k);

// The status-line texts (choice 1 to 3).
std::string statusText(Kivo1& k, int choice);

}  // namespace kivo
