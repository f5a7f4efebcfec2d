#pragma once
// The communication modules (ModCom) this base serves, read from tModRas of the base
// database at start-up and again by the maintenance dialog. The event handlers write a
// post for every module of the list except the CCRO one.
#include <cstdint>
#include <mutex>

class CSQL;

// One state of the list.
struct ListaModCom {
  static constexpr int kMax = 5;

  int32_t modcom[kMax] = {};  // module numbers, in table order
  int32_t quantidade = 0;     // how many of `modcom` are in use
  int32_t ccro = -1;          // the module whose CCRO is 1 (the last such row), -1: none
};

class CListaModCom {
 public:
  // The statement the load runs (all bases' rows, no filter).
  static constexpr const char* kSqlModRas =
      "select CAST(idBase as int) as idBase, CAST(ModCom as int) as ModCom, CAST(Descr as char(20)) "
      "as Descr, CAST(CCRO as int) as CCRO from tModRas";

  CListaModCom() = default;
  virtual ~CListaModCom() = default;
  CListaModCom(const CListaModCom&) = delete;
  CListaModCom& operator=(const CListaModCom&) = delete;

  // Reads tModRas through `base` (a connection to dbBase) and replaces the list in one
  // step, so a reader sees the old list or the new one, never a part of either. Rows past
  // the fifth are ignored with a log line. When the table cannot be read the list is
  // kept as it was. Returns the new count, or -1 when the table could not be read.
  int32_t Carrega(CSQL& base);

  // The current list (a copy: safe to use while the list is reloaded).
  ListaModCom Lista() const;
  // Replaces the list.
  void Define(const ListaModCom& lista);

 private:
  mutable std::mutex mutex_;
  ListaModCom lista_;
};
