// The vehicle matrix on its own: the search procedure, the insert rules, the copies and
// searches running while another thread reloads.
#include "gateway/registry/matriz_veiculos.h"

#include "common/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

NovoVeiculo Vehicle(int32_t id, const char* modcom = "ModCom01") {
  NovoVeiculo v;
  v.IdTerminal = id;
  v.Rastreador = 454;
  v.ModCom = modcom;
  v.Modo = 2;
  return v;
}

// Fills the inactive copy with `ids` (in the order given) and makes it active.
void Load(CMatrizVeiculos& m, const std::vector<int32_t>& ids) {
  const int copia = m.MatrizInativa();
  m.LimpaMatriz(copia);
  for (int32_t id : ids) ASSERT_GT(m.InsereVeiculo(Vehicle(id), copia), 0);
  m.TrocaMatrizAtiva();
}

TEST(MatrizVeiculosTest, VehicleSearchFollowsTheHalvingProcedure) {
  struct Case {
    std::vector<int32_t> ids;
    int32_t wanted;
    int position;
  } cases[] = {
      {{}, 5, -1},
      {{500}, 500, 0},
      {{500}, 501, -1},
      {{500}, 499, -1},
      {{10, 20, 30, 40}, 40, 3},  // found as entry hi in the first step
      {{10, 20, 30, 40}, 25, -1},
      {{10, 20, 30, 40}, 10, 0},
      {{10, 20, 30, 40}, 30, 2},
      {{10, 20, 30, 40}, 45, -1},
      {{10, 20, 30, 40}, 0, -1},   // never searched
      {{-7, 10}, -7, -1},          // nor are negative numbers
      {{2, 4, 6, 8, 10, 12, 14}, 12, 5},
      {{2, 4, 6, 8, 10, 12, 14}, 13, -1},
      {{30, 10, 20}, 10, 0},  // inserted out of order: still sorted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ids.size() << " vehicles, searching " << c.wanted);
    CMatrizVeiculos m(100);
    Load(m, c.ids);
    int matriz = 0;
    EXPECT_EQ(m.BuscaVeiculo(c.wanted, &matriz), c.position);
    EXPECT_EQ(matriz, 2);
    CMatrizVeiculos::Consulta consulta(m);
    EXPECT_EQ(consulta.BuscaVeiculo(c.wanted), c.position);
  }

  CMatrizVeiculos m(5000);
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= 3001; id += 3) ids.push_back(id);
  Load(m, ids);
  CMatrizVeiculos::Consulta consulta(m);
  for (int32_t id = 0; id <= 3002; ++id) {
    ASSERT_EQ(consulta.BuscaVeiculo(id), id % 3 == 1 ? (id - 1) / 3 : -1) << id;
  }
  EXPECT_LE(m.Passos(), 11);

  // The tick counts around a search, when asked for.
  ManualClock clock(0, 1234);
  SetClock(&clock);
  EXPECT_EQ(consulta.BuscaVeiculo(4), 1);
  EXPECT_EQ(m.TempoInicio(), 0u);
  m.MedeTempos(true);
  EXPECT_EQ(consulta.BuscaVeiculo(4), 1);
  SetClock(nullptr);
  EXPECT_EQ(m.TempoInicio(), 1234u);
  EXPECT_EQ(m.TempoFim(), 1234u);
}

TEST(MatrizVeiculosTest, RepeatedInsertAppendsTheModComNameUpToFortyCharacters) {
  CMatrizVeiculos m(10);
  EXPECT_EQ(m.InsereVeiculo(Vehicle(77), 2), 1);
  EXPECT_EQ(m.InsereVeiculo(Vehicle(77), 2), 8);
  EXPECT_EQ(m.QtVeiculos(2), 1);
  m.TrocaMatrizAtiva();
  char nomes[CVeiculo::kTamModCom];
  int matriz = 0;
  const int pos = m.BuscaVeiculo(77, &matriz);
  EXPECT_EQ(m.LeModCom(pos, matriz, nomes), 77);
  EXPECT_STREQ(nomes, "ModCom01ModCom01");

  CMatrizVeiculos cheia(10);
  for (int i = 0; i < 5; ++i) cheia.InsereVeiculo(Vehicle(5, "ModCom02"), 2);
  EXPECT_EQ(cheia.InsereVeiculo(Vehicle(5, "ModCom03"), 2), 0);  // the field is full: 40 characters
  cheia.TrocaMatrizAtiva();
  EXPECT_EQ(cheia.LeModCom(0, 2, nomes), 5);
  EXPECT_EQ(std::strlen(nomes), 40u);
  EXPECT_EQ(std::string(nomes).find("ModCom03"), std::string::npos);
}

TEST(MatrizVeiculosTest, ReadsCopyEveryFieldWithTheirLimits) {
  CMatrizVeiculos m(10);
  NovoVeiculo v = Vehicle(9);
  v.Rastreador = 1460;
  v.Versao = "1234567890";
  v.TerminalID = "12345678901234567890123";  // 23 characters fit, 20 are read
  v.Modo = 4;
  v.DDD = "123456789";
  v.DadosCnx1 = "123456789012345678901234567890";  // 30 characters: 20 are kept
  v.Operadora = "123456";
  v.Reserva = "ignored";
  v.CSD = 1;
  v.SMS = 2;
  v.TCP = 1;
  v.MeioSat = 2;
  v.ControlStationID = "ABCDEFGHIJKL";
  v.Password = "senha-longa-demais";
  v.DestinationAddress = -3;
  v.CentralPrincipal = 9;
  v.TipoConsole = 4;
  ASSERT_EQ(m.InsereVeiculo(v, 2), 1);
  m.TrocaMatrizAtiva();

  DadosVeiculo d;
  EXPECT_EQ(m.LeVeiculo(0, 2, &d), 9);
  EXPECT_EQ(d.Rastreador, 1460);
  EXPECT_STREQ(d.Versao, "1234567890");
  EXPECT_STREQ(d.ModCom, "ModCom01");
  EXPECT_STREQ(d.TerminalID, "12345678901234567890");
  EXPECT_EQ(d.Reservado, 0);
  EXPECT_EQ(d.Modo, 4);
  EXPECT_STREQ(d.DDD, "12345");
  EXPECT_STREQ(d.DadosCnx1, "12345678901234567890");
  EXPECT_STREQ(d.Operadora, "12345");
  EXPECT_STREQ(d.Reserva, "");
  EXPECT_STREQ(d.ControlStationID, "ABCDEFGHIJ");
  EXPECT_STREQ(d.Password, "senha-long");
  EXPECT_EQ(d.DestinationAddress, -3);
  EXPECT_EQ(d.CentralPrincipal, 9);
  EXPECT_EQ(d.TipoConsole, 4);
  EXPECT_EQ(d.Comunic, 1105);  // 1 + 2*8 + 1*64 + 2*512
  EXPECT_EQ(m.LeRastreador(0, 2), 1460);

  // Positions and copies that hold nothing.
  for (auto [pos, matriz] : {std::pair{1, 2}, {-1, 2}, {0, 1}, {0, 3}}) {
    EXPECT_EQ(m.LeVeiculo(pos, matriz, &d), 0) << pos << " " << matriz;
    EXPECT_EQ(m.LeRastreador(pos, matriz), 0);
  }
}

TEST(MatrizVeiculosTest, CopiesAlternateAndWritesNeverTouchTheActiveCopy) {
  CMatrizVeiculos m(2);
  EXPECT_EQ(m.MatrizAtiva(), 1);
  EXPECT_EQ(m.InsereVeiculo(Vehicle(1), 1), -1);  // the active copy
  EXPECT_EQ(m.InsereVeiculo(Vehicle(1), 3), -1);  // no such copy
  EXPECT_FALSE(m.InsereTransceiver(1, 0, 1, 1));

  Load(m, {1, 2});
  EXPECT_EQ(m.MatrizAtiva(), 2);
  EXPECT_EQ(m.InsereVeiculo(Vehicle(3), 1), 1);
  EXPECT_EQ(m.InsereVeiculo(Vehicle(4), 1), 2);
  EXPECT_EQ(m.InsereVeiculo(Vehicle(5), 1), -1);  // full
  m.LimpaMatriz(2);                                // refused: still active
  EXPECT_EQ(m.QtVeiculos(2), 2);

  int matriz = 0;
  const int pos = m.BuscaVeiculo(2, &matriz);
  EXPECT_EQ(m.TrocaMatrizAtiva(), 1);
  // A search made before the switch still reads its copy until the next load clears it.
  DadosVeiculo d;
  EXPECT_EQ(m.LeVeiculo(pos, matriz, &d), 2);
  Load(m, {6});
  EXPECT_EQ(m.MatrizAtiva(), 2);
  EXPECT_EQ(m.LeVeiculo(pos, matriz, &d), 0);
  EXPECT_EQ(m.BuscaVeiculo(2, &matriz), -1);
  EXPECT_EQ(m.BuscaVeiculo(6, &matriz), 0);
}

TEST(MatrizVeiculosTest, TransceiverSearchComparesUnsignedNumbers) {
  CMatrizVeiculos m(10);
  int matriz = 0;
  EXPECT_EQ(m.BuscaTransceiver(5, 0, &matriz), -1);  // empty
  // The load's order is that of signed numbers: the one with the high bit comes first.
  const uint64_t alto = 0x8000000000000005ull;
  const uint64_t numeros[] = {alto, 7, 4000000001ull, 4000000001ull, 0xFFFFFFFFull};
  int32_t id = 100;
  for (uint64_t n : numeros) ASSERT_TRUE(m.InsereTransceiver(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32), id++, 2));
  m.TrocaMatrizAtiva();

  const auto vehicle = [&](uint64_t n) {
    const int pos = m.BuscaTransceiver(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32), &matriz);
    int32_t found = 0;
    if (pos >= 0) {
      EXPECT_EQ(m.LeTransceiver(pos, matriz, &found), n);
    }
    return found;
  };
  EXPECT_EQ(vehicle(alto), 100);
  EXPECT_EQ(vehicle(7), 101);
  EXPECT_EQ(vehicle(0xFFFFFFFFull), 104);
  EXPECT_NE(vehicle(4000000001ull), 0);
  EXPECT_EQ(vehicle(8), 0);
  EXPECT_EQ(vehicle(alto + 1), 0);
  EXPECT_EQ(vehicle(0), 0);
}

// Readers search and read while a loader rebuilds the matrix a thousand times, each time
// with the other of two fleets. Every vehicle of fleet A (model 454) carries "A" and its
// number in DadosCnx1; fleet B (model 310) carries "B"; vehicles 1..500 are in both
// fleets, 600..699 only in A. A read must always show one whole vehicle of one fleet.
TEST(MatrizVeiculosTest, SearchesRunWhileAnotherThreadReloads) {
  constexpr int kLoads = 1000;
  CMatrizVeiculos m(1000);
  std::vector<std::string> cnx_a, cnx_b;
  for (int32_t id = 0; id < 700; ++id) {
    cnx_a.push_back("A" + std::to_string(id));
    cnx_b.push_back("B" + std::to_string(id));
  }
  const auto load = [&](bool a) {
    const int copia = m.MatrizInativa();
    m.LimpaMatriz(copia);
    for (int32_t id = 1; id < 700; ++id) {
      if (id > 500 && (!a || id < 600)) continue;
      NovoVeiculo v = Vehicle(id);
      v.Rastreador = a ? 454 : 310;
      v.DadosCnx1 = a ? cnx_a[static_cast<size_t>(id)] : cnx_b[static_cast<size_t>(id)];
      m.InsereVeiculo(v, copia);
      m.InsereTransceiver(static_cast<uint32_t>(id) * 10, 0, id, copia);
    }
    m.TrocaMatrizAtiva();
  };
  load(true);

  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::atomic<long> reads{0};
  const auto reader = [&](int32_t first) {
    int32_t id = first;
    while (!done.load()) {
      id = id % 699 + 1;
      {
        CMatrizVeiculos::Consulta c(m);
        const int pos = c.BuscaVeiculo(id);
        const bool in_both = id <= 500;
        const bool only_a = id >= 600;
        const bool fleet_a = c.Veiculo(0)->Rastreador == 454;
        if (pos < 0) {
          if (in_both || (only_a && fleet_a)) ++wrong;
          continue;
        }
        if (!in_both && !(only_a && fleet_a)) ++wrong;
        DadosVeiculo d;
        const bool ok = c.LeVeiculo(pos, &d) == id &&
                        d.DadosCnx1 == (d.Rastreador == 454 ? cnx_a : cnx_b)[static_cast<size_t>(id)];
        int32_t by_transceiver = 0;
        c.LeTransceiver(c.BuscaTransceiver(static_cast<uint64_t>(id) * 10), &by_transceiver);
        if (!ok || by_transceiver != id || (d.Rastreador == 454) != fleet_a) ++wrong;
      }
      // One call at a time: each read is whole, and names the vehicle it read.
      int matriz = 0;
      const int pos = m.BuscaVeiculo(id, &matriz);
      DadosVeiculo d;
      const int32_t lido = m.LeVeiculo(pos, matriz, &d);
      if (lido != 0 && (lido != id || d.DadosCnx1 != (d.Rastreador == 454 ? cnx_a : cnx_b)[static_cast<size_t>(id)])) {
        ++wrong;
      }
      ++reads;
    }
  };
  std::thread r1(reader, 1);
  for (int i = 1; i <= kLoads; ++i) load(i % 2 == 0);
  done = true;
  r1.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
