/*
 * Turns a command line into a function that makes one library call, and prints the usage text from
 * the same table. BindCall first looks for a row of kForms with the given name and argument count,
 * then compares the name again, branch by branch, to pick the lambda. The last return tests
 * nothing and relies on that first check, so a new row needs its own branch or it would run
 * GetLogLevel. The lambdas keep the caller's buffer by pointer, so it has to outlive them.
 */
#include "calls.h"

#include <cstdlib>
#include <cstring>

#include "trellane.h"

namespace trellane_test {
namespace {

struct CallForm {
  const char* name;
  int arguments;
  const char* usage;
};

constexpr CallForm kForms[] = {
    {"write", 2, "PATH TEXT"},     {"gettext", 2, "PATH BOUND"}, {"recover", 0, ""},
    {"gettestnv", 1, "ITEM"},      {"getfulltestnv", 0, ""},     {"expanded", 0, ""},
    {"settestnv", 2, "ITEM TEXT"}, {"setfulltestnv", 1, "REC"},  {"init", 0, ""},
    {"append", 1, "ENTRY"},        {"gethist", 0, ""},           {"delhist", 0, ""},
    {"getfdata", 1, "INDEX"},      {"setfdata", 2, "INDEX V"},   {"getfullfdata", 0, ""},
    {"setfullfdata", 1, "TEXT"},   {"uart", 1, "TEXT"},          {"loglevel", 0, ""},
};

}  // namespace

std::function<void()> BindCall(const std::vector<std::string>& args, char* buffer, size_t size) {
  if (args.empty())
    return {};
  const std::string& op = args[0];
  bool known = false;
  // Name and count must match in the same row: gettestnv 12 has two words for its 1 argument,
  // while gettestnv alone is refused.
  for (const CallForm& form : kForms)
    known = known || (op == form.name && args.size() == static_cast<size_t>(form.arguments) + 1);
  if (!known)
    return {};
  // Numbers are converted here, so that the bound call does nothing but call.
  const std::string a = args.size() > 1 ? args[1] : "";
  const std::string b = args.size() > 2 ? args[2] : "";
  const int number = atoi(a.c_str());
  if (op == "write")
    return [=] { SetTextToFilenVerify(a.c_str(), b.c_str(), buffer); };
  if (op == "gettext") {
    const int bound = atoi(b.c_str());
    return [=] { GetText(a.c_str(), bound, buffer); };
  }
  if (op == "recover")
    return [] { RecoverTestNVByUsingHistNV(); };
  if (op == "gettestnv")
    return [=] { GetTestNV(number, buffer); };
  if (op == "getfulltestnv")
    return [=] { GetFullTestNV(buffer); };
  if (op == "expanded")
    return [=] { buffer[0] = static_cast<char>('0' + supportExpandedNV()), buffer[1] = '\0'; };
  // The init-capture makes text non-const, and mutable lets data() return a writable pointer to
  // it.
  if (op == "settestnv")
    return [=, text = b]() mutable { SetTestNV(number, text.data(), buffer); };
  if (op == "setfulltestnv")
    return [=] { SetFullTestNV(a.c_str()); };
  if (op == "init")
    return [] { InitTestNVFiles(); };
  if (op == "append")
    return [=] { AppendHistory(a.c_str()); };
  if (op == "gethist")
    return [=] { GetFullHistNv(buffer); };
  if (op == "delhist")
    return [=] { DelHistNv(buffer); };
  if (op == "getfdata")
    return [=] { GetFdata(number, buffer); };
  if (op == "setfdata")
    return [=] { SetFdata(number, b.c_str(), buffer); };
  if (op == "getfullfdata")
    return [=] { GetFullFdata(buffer); };
  if (op == "setfullfdata") {
    // SetFullFdata echoes into its own text: the buffer is that text.
    if (a.size() >= size)
      return {};
    // This happens at binding time, so running the function twice does not restore the text in
    // between.
    memcpy(buffer, a.c_str(), a.size() + 1);
    return [=] { SetFullFdata(buffer); };
  }
  // Passing the text through "%s" keeps any percent signs in it literal.
  if (op == "uart")
    return [=] { LogPrintUart("%s", a.c_str()); };
  // Only loglevel is left here. Adding to '0' gives a readable digit for levels 0 to 9.
  return [=] { buffer[0] = static_cast<char>('0' + GetLogLevel()), buffer[1] = '\0'; };
}

std::string CallUsage() {
  std::string usage;
  // Lines follow the order of kForms; a row with empty usage, such as recover, ends in a space.
  for (const CallForm& form : kForms)
    usage += std::string("usage: trellane_drive ") + form.name + " " + form.usage + "\n";
  return usage;
}

}  // namespace trellane_test
