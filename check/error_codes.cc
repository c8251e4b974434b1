/*
 * Holds one fixed table of error codes with their texts for the sysop, and two ways to read it.
 * errorLogCodes() hands out the whole table as a view, for callers that list every code, and
 * explanationOf() searches it for a single code. Nothing is built or changed at run time: the
 * table is a compile-time constant and its texts are string literals, so views and copies taken
 * from it stay valid for the whole run and there is no order of calls to keep.
 */
#include "check/error_codes.h"

#include <array>

namespace morvidan::check {

namespace {

// Each entry gives the code, its meaning, when it happens and what to check, in the order of the
// struct's fields. Codes must rise strictly from entry to entry. The tests look for the texts word
// for word in README.md and man/morvidan.5, so a changed text or a new code has to be entered in
// both as well. Neighbouring literals are joined with nothing between them, so each piece that is
// continued needs its own blank at the end. The array's length is deduced from the entries, so
// adding one needs no count to be changed.
constexpr std::array kCodes{
    CodeExplanation{
        5, "A line or name does not fit the program's rules.",
        "The caller's line in the caller log has no \" [\" after the name; a caller's name is "
        "longer than 30 characters (29 for the call just found) or a comment longer than 20; a "
        "line or value is longer than 32,767 characters.",
        "The caller log's lines (see morvidan(5)) and the long names in morvidan.dat; a long "
        "name fails every run until ten newer callers have pushed it out."},
    CodeExplanation{
        6, "A number is too large.",
        "The position file holds a number beyond the range the program can hold.",
        "The position file: it must hold one number, the caller log's length; write 1 into it."},
    CodeExplanation{14, "The program ran out of memory.",
                    "The machine could not give the run the memory it needed.",
                    "The machine's free memory and the limits set for the board's processes."},
    CodeExplanation{52, "A file name is empty.", "A value of the configuration file is empty.",
                    "That the configuration file holds five values, none empty."},
    CodeExplanation{
        53, "A file the run must read does not exist.",
        "The configuration file, the position file, the caller log or morvidan.dat is missing; "
        "for morvidan.dat the run first retries for about 25 seconds.",
        "The names in the configuration file, and that the node runs in the board's directory, "
        "where morvidan.dat is. The program never creates morvidan.dat."},
    CodeExplanation{
        54, "A device was named where a file was expected.",
        "A value of the configuration file names a device such as CONS: or KYBD: that cannot be "
        "used that way.",
        "The names in the configuration file: each must name a file."},
    CodeExplanation{
        55, "Two of the node's files are one file.",
        "Before it writes anything, the run found that a file it writes (morvidan.dat, the "
        "bulletin, the history file, the position file or the error log) is also another of "
        "the node's files, by another case, ./ or a link; it then writes none of them (when "
        "the error log is one of them, the console's report says so instead).",
        "That the five values, morvidan.dat and the node label's .err file all name different "
        "files (morvidan-check names the two)."},
    CodeExplanation{
        57, "The disk or a device failed.",
        "The system reported an input/output error while the run opened, read, wrote, flushed "
        "or renamed one of its files (a failing disk, a network file system that lost its "
        "server), or a device named in the configuration (CONS:, KYBD:) failed to read or write.",
        "The kernel's log (journalctl -k) for disk or network errors, and the names in the "
        "configuration file: each must name a file."},
    CodeExplanation{
        61, "The disk is full.",
        "Writing or flushing the store, the bulletin, the history file or the position file ran "
        "out of room on the disk or the user's quota, or reached the file-size limit, on every "
        "try: a disk that has room again by a retry costs nothing, as each retry writes the file "
        "anew.",
        "The free space of the disk (df), the quota, and the file-size limit of the board's "
        "processes."},
    CodeExplanation{
        62, "A file ended before the run had read what it needs.",
        "Normal after a run with nothing new in the caller log. Otherwise: the configuration "
        "file holds fewer than five values, the position file is empty, morvidan.dat holds fewer "
        "than 45 lines, or a file's lines end in LF only instead of CR LF.",
        "Nothing, when the node had no call since its last run. Otherwise the line ends (CR LF) "
        "and the number of lines of the files named, e.g. with morvidan-check."},
    CodeExplanation{
        63, "The saved position cannot be used.",
        "The position file holds 0 or less (a run writes 0 after it could not read the position "
        "or open the caller log); the next run then starts from the caller log's end.",
        "The failure logged before this one; to read the whole caller log, write 1 into the "
        "position file."},
    CodeExplanation{
        64, "A file name is refused.",
        "A name holds a character the program refuses (\" + , : ; < = > [ ] | * ? or a control "
        "character), climbs above the root with .., or its full name is longer than 129 "
        "characters.",
        "The names in the configuration file, and the length of the board directory's path."},
    CodeExplanation{
        67, "A file cannot be created.",
        "The bulletin, the position file or morvidan.dat could not be written because the disk "
        "has no room for a new file or the process has no file handle left.",
        "The free space and free inodes of the disk (df -i), and the open-file limit."},
    CodeExplanation{
        68, "A name points to a place that does not exist.",
        "A name of the configuration file uses a drive other than C: without a full path, or a "
        "device such as COM1: or LPT1:, or the current directory cannot be read.",
        "The names in the configuration file; drive C: stands for the root directory."},
    CodeExplanation{
        70, "A file is held by another process.",
        "Another node held morvidan.dat (its lock morvidan.lck) for about half a minute, or "
        "another program holds a file.",
        "That no node is stuck (a hung process holding morvidan.lck), and that the network file "
        "system supports locks."},
    CodeExplanation{
        75, "The run may not read or write a file.",
        "A file or its directory lacks the permissions the user running the node needs, the "
        "disk is read-only, or a name is a directory; or a directory may be entered but not "
        "listed and a name in it is not there in the case written (the run cannot tell whether "
        "it is there in another case, so it creates nothing).",
        "The owner and permissions of the node's files and of the board's directory (ls -l), "
        "or run morvidan-check as the user who runs the node."},
    CodeExplanation{
        76, "A directory does not exist.",
        "A name of the configuration file goes through a directory that does not exist.",
        "The directory parts of the names in the configuration file."},
};

}  // namespace

// The span refers to the table itself and copies no entry. That is sound because kCodes has static
// storage; a table local to this function would be gone when the caller reads it. Callers see the
// entries in the table's order, so a list printed from the span needs no sorting.
std::span<const CodeExplanation> errorLogCodes() { return kCodes; }

// Goes through the table from the front and returns a copy of the matching entry. The copy is
// cheap, as its texts are views of the literals and no characters are copied. Code 53 is found at
// the fifth entry, after 5, 6, 14 and 52.
std::optional<CodeExplanation> explanationOf(std::uint16_t code) {
  for (const CodeExplanation& explanation : kCodes) {
    // Codes are compared for equality only, so the search does not depend on the rising order, and
    // the first match would win if a code stood in the table twice.
    if (explanation.code == code) return explanation;
  }
  // Reached when no entry matches, also for a number between two codes: 7 lies between 6 and 14
  // and gives nothing. Callers have to test the result before they use it.
  return std::nullopt;
}

}  // namespace morvidan::check
