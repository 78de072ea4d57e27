// The public roster of Congress (legislators, committees, memberships in the
// YAML files of the congress-legislators data set) and how it maps onto the
// MNAMES, CNAMES and M2C2M records.  Pure computation: reading the current
// data files and writing the new ones is the caller's business.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "shared/data/records.h"

namespace kivo::kivodb {

struct RosterMember {
  std::string bioguide;
  std::string last, first, middle, nickname;  // UTF-8 as in the roster
  std::string type;                            // "sen" or "rep" of the last term
  std::string state, party, stateRank, gender;
  int district = -1;
  std::string phone, office, address;
  std::string termStart, termEnd;  // of the last term, "YYYY-MM-DD"
};

struct RosterCommittee {
  std::string id;    // thomas_id of the committee, e.g. "SSAF"
  std::string type;  // "senate", "house", "joint"
  std::string name;
  struct Sub {
    std::string id;  // the subcommittee's own part, e.g. "13"; full id = committee id + this
    std::string name;
    std::string where;  // "FILE:LINE", for messages
  };
  std::vector<Sub> subs;
  std::string where;
};

struct RosterSeat {
  std::string bioguide, name, title;
  std::string where;  // "FILE:LINE" of the seat, for messages
};

struct Roster {
  std::vector<RosterMember> members;
  std::vector<RosterCommittee> committees;
  std::map<std::string, std::vector<RosterSeat>> seats;  // by committee id
};

// Reads the three files.  A file that cannot be read, is not valid YAML or
// lacks what the import needs gives false and "FILE:LINE: what is wrong".
// So does a roster that is not whole, as one cut short by an interrupted
// download is: a file that stops in the middle of a line, a member whose
// last term ended long before the newest began, a seat of a committee or a
// person the other files do not name, a committee without a list of seats.
bool readRoster(const std::string& legislators, const std::string& committees,
                const std::string& membership, Roster& out, std::string* error);

struct Member {
  data::MNA_RECORD rec{};
  data::MNA_NOTES notes{};
};

// The reference tables the import reads codes from and may extend.
struct Reference {
  std::vector<data::BLD_RECORD> builds;
  std::vector<data::STA_RECORD> states;
  std::vector<data::CTY_RECORD> ctypes;
};

struct ImportPlan {
  std::vector<Member> members;
  std::vector<data::CNA_RECORD> committees;
  std::vector<data::M2C_RECORD> memberships;
  Reference ref;
  bool buildsChanged = false, statesChanged = false, ctypesChanged = false;

  // The summary.
  std::vector<std::string> added, removed, qualified, cut, refAdded, leftOut;
  std::vector<Member> departed;  // the removed members as they were, in `removed` order
  // What the office added that the import keeps (office.h), and the file the
  // departed members' fields were saved to.
  std::vector<std::string> officeMembers, officeCommittees, droppedMemberships;
  std::vector<std::string> committeeChanges;  // committees new, gone or renamed
  std::string departedFile;
  std::vector<std::string> changed;  // "Name (MCODE): FIELD "old" -> "new""
  int keptMembers = 0, senators = 0, representatives = 0;
  int mainCommittees = 0, subcommittees = 0;
  int skippedSeats = 0;                 // people not in the legislators file
  std::vector<std::string> skippedWho;  // their names and ids
  std::vector<std::string> leftOutIds;  // roster ids of the members left out
  int leftOutSeats = 0;                 // seats of those members
  int skippedCommittees = 0;            // membership lists of unknown committees
  int duplicateSeats = 0;
};

// Maps the roster onto records, keeping what the office typed for the members
// it matches by roster id (MNA.FIELD5) in `current`.
ImportPlan planImport(const Roster& roster, const std::vector<Member>& current,
                      const Reference& ref);

// The fields the roster owns copied from `from` (the rest belong to the
// office), and the changes of those fields listed as "Name (MCODE): FIELD ...".
void takeRosterFields(data::MNA_RECORD& to, const data::MNA_RECORD& from);
void describeChanges(const data::MNA_RECORD& before, const data::MNA_RECORD& after,
                     std::vector<std::string>& out);

// The summary as text for the terminal.
std::string summaryText(const ImportPlan& plan, bool dryRun);

// The committee name shortening rule, exposed for its tests: drops the
// chamber and "Committee on" wording, then abbreviates while the name is
// longer than `width` (CP437 bytes in, CP437 bytes out; not cut).
std::string shortCommitteeName(const std::string& cp437Name, bool subcommittee);
std::string abbreviateToFit(std::string name, size_t width);

}  // namespace kivo::kivodb
