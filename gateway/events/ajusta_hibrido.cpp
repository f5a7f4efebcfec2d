/*
 * Rewrites a satellite hybrid report, in place inside its controller message, into a fixed-layout
 * unit binary and works out the event's time. AjustaRasterHibrido first copies the text fields
 * into DadosHibrido. It then resolves the transceiver to a vehicle through LeXMLTerminalID and the
 * vehicle matrix, and snapshots the report. After that it zeroes the head of the report area and
 * rebuilds it from fields decoded out of the snapshot: class, auxiliary number, sub-kind,
 * position, unit time and event byte. Vehicles whose operator text starts with '1' get a base
 * check and may have their kind changed. HoraHibrido turns the earth station's date plus the
 * unit's minute of day into seconds since 1970 and journals it.
 */
#include "gateway/events/ajusta_hibrido.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>

#include "common/calendar.h"
#include "common/debug_output.h"
#include "common/log.h"
#include "gateway/events/codec_primitives.h"
#include "gateway/events/controller_message.h"

namespace {

constexpr const char* kClasse = "CLeEvtControlador";

// Offsets of the hybrid report in the controller message.
constexpr size_t kOffTransceiver = 19;
constexpr size_t kTamTransceiver = 20;
constexpr size_t kOffDataHoraLES = 39;
constexpr size_t kTamDataHoraLES = 18;
constexpr size_t kOffMessageID = 57;
constexpr size_t kTamMessageID = 10;
constexpr size_t kOffDuplicado = 67;
constexpr size_t kOffControleD = 68;
constexpr size_t kOffAnoLES = 69;
constexpr size_t kOffP0 = 76;
constexpr size_t kOffBits = 77;
constexpr size_t kOffW = 82;
constexpr size_t kOffE = 84;
constexpr size_t kOffClasse1 = 86;
constexpr size_t kOffDados = 87;
// The journal shows the report from P0 to its end.
constexpr size_t kTamDadosJornal = 19 + CAjustaHibrido::kTamanhoHibrido - kOffP0;  // 302
// Bytes of the rewritten binary zeroed before the rewrite.
constexpr size_t kTamZerado = 49;

// Position events (auxiliary numbers 0 and 1) carry the unit's time on a 12-hour clock.
constexpr int kSemHora12 = 1023;
// 1023 and 2047 are the all-ones values of the 10-bit and 11-bit time fields, which are masked
// with 0x3FF and 0x7FF below.
constexpr int kSemHora24 = 2047;
// x0 keeps this value unless a report's kind is changed, and the later branches test it to tell
// the two paths apart.
constexpr int kX0Nenhum = 255;

// Event byte a Tolvenic rewrite puts in place of the unit's.
constexpr int kEventoTolvenic = 139;

// Low 16 bits, least significant byte first, with higher bits dropped: 0x12345 is written as 45
// 23.
void Poe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Poe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Inverse of Poe32: the byte at p is the least significant.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Keeps the high nibble of b and takes the low nibble of v: b = 0x5F with v = 3 gives 0x53.
void NibbleBaixo(uint8_t& b, int v) { b = static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)); }

// A zero-terminated text of at most `max` bytes of the message.
std::string Texto(const uint8_t* p, size_t max) {
  // Stops at the first zero or at max, so a field with no terminator yields exactly max bytes and
  // never reads past the field.
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Sign extension of the low `bits` bits.
int32_t ComSinal(uint64_t v, int bits) {
  // Valid for bits from 1 to 63. Flipping the sign bit and subtracting it maps the top half of the
  // range to negatives: with 21 bits, 0x1FFFFF gives 0x0FFFFF - 0x100000 = -1, and 5 stays 5.
  const uint64_t mascara = (uint64_t{1} << bits) - 1;
  const uint64_t sinal = uint64_t{1} << (bits - 1);
  v &= mascara;
  return static_cast<int32_t>(static_cast<int64_t>(v ^ sinal) - static_cast<int64_t>(sinal));
}

// The platform's zone as the satellite time needs it: the offset of standard time in
// seconds west of UTC and whether the zone keeps daylight saving (its rules for `ano`).
struct Zona {
  int64_t oeste = 0;
  bool horario_verao = false;
};

// Probes noon UTC on 1 January and 1 July, so one of the two is in standard time in either
// hemisphere. Each probe's local fields, with dst cleared, are reread as UTC, and the difference
// is the offset east of UTC in force on that day. A probe in daylight saving marks the zone and,
// if no standard probe came first, sets the standard offset one hour back. The first standard
// probe fixes the offset for good. For UTC-3 without saving, both probes give -10800, so oeste is
// 10800.
Zona ZonaDoAno(int ano) {
  Zona z;
  bool padrao_achado = false;
  for (int mes : {1, 7}) {
    CalendarTime c;
    c.year = ano;
    c.month = mes;
    c.day = 1;
    c.hour = 12;
    const time_t t = FromUtc(c);
    CalendarTime local = ToLocal(t);
    const int dst = local.dst;
    local.dst = 0;
    const int64_t leste = static_cast<int64_t>(FromUtc(local)) - static_cast<int64_t>(t);
    if (dst > 0) {
      z.horario_verao = true;
      if (!padrao_achado) z.oeste = -(leste - 3600);
    } else if (!padrao_achado) {
      z.oeste = -leste;
      padrao_achado = true;
    }
  }
  return z;
}

// The markers of the target events (auxiliary number 5, sub-kinds 2 to 6).
struct MarcadorAlvo {
  char marcador;
  const char* nome;
};
constexpr MarcadorAlvo kAlvos[] = {
    {'|', "INIC_ATEND_ALVO_LOG"}, {'x', "ENTRADA_AREA_ALVO"}, {'y', "SAIDA_AREA_ALVO"},
    {'z', "COM_CHEGADA_ALVO"},    {'{', "COM_SAIDA_ALVO"},
};

// Logistics event of auxiliary number 6: the unit's event number for each sub-kind.
constexpr uint8_t kEventosLogisticos[8] = {25, 33, 34, 35, 49, 50, 51, 57};

}  // namespace

CAjustaHibrido::CAjustaHibrido(const CMatrizVeiculos& matriz, int32_t id_base, int32_t tolerancia_les)
    : matriz_(matriz), id_base_(id_base), tolerancia_les_(tolerancia_les) {}

// A null text parses like an empty one: no digits, value 0, and the search is done for transceiver
// 0.
int32_t CAjustaHibrido::LeXMLTerminalID(const char* texto) {
  if (texto == nullptr) texto = "";
  Log().Grava(3, "[%s] [%s] %s TerminalID=[%s]", kClasse, "LeXMLTerminalID", "INICIO", texto);
  int32_t veiculo = 0;
  try {
    // At most 21 characters are copied, and the 22nd byte stays zero, so the parse below always
    // ends inside the buffer.
    char copia[22] = {};
    std::strncpy(copia, texto, 21);
    // Decimal, as the earth station writes it: blanks, a sign, digits; a number beyond
    // 64 bits stops at the largest one.
    const char* p = copia;
    while (*p == ' ' || *p == '\t') ++p;
    bool negativo = false;
    if (*p == '+' || *p == '-') negativo = *p++ == '-';
    uint64_t valor = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      const uint64_t digito = static_cast<uint64_t>(*p - '0');
      // Saturates instead of wrapping: "18446744073709551616" becomes UINT64_MAX.
      if (valor > (UINT64_MAX - digito) / 10) {
        valor = UINT64_MAX;
        break;
      }
      valor = valor * 10 + digito;
    }
    // Two's complement negation in unsigned arithmetic, so "-1" searches for UINT64_MAX.
    if (negativo) valor = ~valor + 1;
    Log().Grava(3, "[%s] [%s] %s TerminalID=[%" PRId64 "]", kClasse, "LeXMLTerminalID", "Convertido",
                static_cast<int64_t>(valor));
    CMatrizVeiculos::Consulta consulta(matriz_);
    const int pos = consulta.BuscaTransceiver(valor);
    // veiculo stays 0 when the search gives a negative position, which callers read as unknown.
    if (pos >= 0) consulta.LeTransceiver(pos, &veiculo);
  } catch (const std::exception&) {
    // Any std::exception from the lookup gives the same 0 as an unknown transceiver.
    veiculo = 0;
  }
  Log().Grava(3, "[%s] [%s] %s idVeiculo=%d", kClasse, "LeXMLTerminalID", "Fim", veiculo);
  return veiculo;
}

int64_t CAjustaHibrido::HoraHibrido(int evento, int ano, int mes, int dia, int hora, int minuto, int segundo,
                                      int a, int b) {
  const int tolerancia = tolerancia_les_;
  // Minutes of the day up to which a unit time counts as today (wide: the tolerance is
  // whatever the settings say).
  const int64_t limite = static_cast<int64_t>(hora) * 60 + minuto + tolerancia;
  Log().Grava(5, "[CLeEvtControlador][HoraHibrido] evento=%d", evento);

  // Only events 0 and 1 use the 12-hour value a; every other event uses b.
  const bool relogio12 = evento == 0 || evento == 1;
  bool tem_hora = false;
  int64_t unidade = 0;
  if (relogio12) {
    if (a != kSemHora12) {
      tem_hora = true;
      unidade = a;
      // A 12-hour time is moved to the afternoon when the limit is past noon and the afternoon
      // reading is not beyond it. For a station time of 15:10 with 5 minutes of tolerance the
      // limit is 915: a = 180 becomes 900 (15:00), while a = 200 would give 920 and stays 200
      // (03:20).
      if (limite > 720 && !(limite < a + 720)) unidade = static_cast<int64_t>(a) + 720;
    }
  } else if (b != kSemHora24) {
    tem_hora = true;
    unidade = b;
  }

  CalendarTime c;
  c.year = ano;
  c.month = mes;
  c.day = dia;
  c.hour = hora;
  c.minute = minuto;
  c.second = segundo;
  c.dst = 0;
  int64_t recuo = 0;
  if (tem_hora) {
    c.hour = static_cast<int>(unidade / 60);
    c.minute = static_cast<int>(unidade % 60);
    c.second = 0;
    // A unit time past the limit belongs to the day before. At a station time of 00:10 with a
    // limit of 15, b = 1430 (23:50) takes off 86400 seconds.
    if (unidade > limite) recuo = 86400;
  }
  // Local calendar time with daylight saving not in force, less the zone's offset, plus
  // an hour when the zone keeps daylight saving.
  const Zona zona = ZonaDoAno(ano);
  // Worked case: in a UTC-3 zone with no daylight saving, oeste is 10800 and the result is
  // FromLocal(c) - 10800 - recuo.
  const int64_t hora_evento =
      static_cast<int64_t>(FromLocal(c)) - zona.oeste + (zona.horario_verao ? 3600 : 0) - recuo;

  // The journal shows the generated date as the calendar fields it was built from.
  CalendarTime gerado = c;
  gerado.dst = 0;
  // The fields are read as UTC only so the day can be stepped back. The journal therefore shows
  // the date actually used, such as the day before after a roll-back, whatever the zone.
  gerado = ToUtc(FromUtc(gerado) - static_cast<time_t>(recuo));
  char linha[512];
  std::snprintf(linha, sizeof linha,
                "HoraSat(F) =>\tLES-> \t%d/%02d/%02d\t%02d:%02d:%02d\t (%d minutos)\tMax-> %02lld:%02lld:00\t (%lld "
                "minutos - %s)\tTolerância-> %d minutos\tGerado->\t%d/%02d/%02d\t%02d:%02d:%02d\t(%lld minutos) \r\n",
                ano, mes, dia, hora, minuto, segundo, hora * 60 + minuto, static_cast<long long>(limite / 60),
                static_cast<long long>(limite % 60), static_cast<long long>(limite), relogio12 ? "AMPM" : "24H",
                tolerancia, gerado.year, gerado.month, gerado.day, gerado.hour, gerado.minute, gerado.second,
                static_cast<long long>(tem_hora ? unidade : hora * 60 + minuto));
  // The satellite-time journal gets the line plus an extra CRLF, and the level-5 log gets it once.
  std::string jornal = linha;
  jornal += "\r\n";
  Log().GravaDHSat(jornal.c_str());
  Log().Grava(5, "[CLeEvtControlador][HoraHibrido] cTmpLog=%s", linha);
  return hora_evento;
}

int CAjustaHibrido::AjustaRasterHibrido(uint8_t* msg, size_t tamanho, DadosHibrido& dados) {
  Log().Grava(3, "[CLeEvtControlador][AjustaRasterHibrido] Inicio");
  // A short or null message returns before any write, so the message stays as it was.
  if (msg == nullptr || tamanho < kMinimoMensagemHibrida) {
    Log().Grava(1, "[CLeEvtControlador][AjustaRasterHibrido] Relatorio hibrido curto Tamanho=%d.",
                static_cast<int>(tamanho));
    return -1;
  }
  // The text fields are taken before the report area is overwritten below.
  dados.transceiver = Texto(msg + kOffTransceiver, kTamTransceiver);
  dados.data_hora_les = Texto(msg + kOffDataHoraLES, kTamDataHoraLES);
  dados.message_id = Texto(msg + kOffMessageID, kTamMessageID);
  dados.duplicado = msg[kOffDuplicado];
  Log().Grava(5, "[CLeEvtControlador][AjustaRasterHibrido] DataHoraLES=[%s] MessageID=[%s] EventoDuplicado=%d",
              dados.data_hora_les.c_str(), dados.message_id.c_str(), dados.duplicado);
  Log().Grava(5, "[CLeEvtControlador][AjustaRasterHibrido] DataHoraLES=[%s] MessageID=[%s]",
              dados.data_hora_les.c_str(), dados.message_id.c_str());

  const int32_t veiculo = LeXMLTerminalID(dados.transceiver.c_str());
  // A missing vehicle is still written, as 0, at message bytes 6 to 9 (least significant first).
  dados.terminal_nao_encontrado = veiculo == 0 ? 1 : 0;
  Poe32(msg + 6, static_cast<uint32_t>(veiculo));

  // The report as received; every field below is read from this copy. Its offsets are
  // those of the message (`r(k)` = message byte k).
  uint8_t copia[kTamanhoHibrido];
  // The binary is written over the report itself, so every field still to be read must come from
  // this snapshot, or earlier writes would corrupt it.
  std::memcpy(copia, msg + kOffsetBinario, kTamanhoHibrido);
  // Maps a message offset to the snapshot, so it requires offset >= kOffsetBinario.
  const auto r = [&copia](size_t offset) -> uint8_t { return copia[offset - kOffsetBinario]; };
  {
    char hex[2 * kTamDadosJornal + 1];
    codec::ParaHex(&copia[kOffP0 - kOffsetBinario], kTamDadosJornal, hex);
    // 64 bytes allow for the fixed words and the number. snprintf truncates if the buffer is
    // short, and the resize drops the unused tail, or everything when n is negative.
    std::string jornal(64 + sizeof hex + dados.transceiver.size(), '\0');
    const int n = std::snprintf(jornal.data(), jornal.size(), "ID Veículo: %d\tTransceiver: %s\tDados: %s \r\n",
                                veiculo, dados.transceiver.c_str(), hex);
    jornal.resize(n > 0 ? static_cast<size_t>(n) : 0);
    Log().GravaDHSat(jornal.c_str());
  }
  uint8_t* f = msg + kOffsetBinario;
  // The head of the binary starts at zero, so fields that no branch sets stay 0.
  std::memset(f, 0, kTamZerado);
  f[0] = 0x50;

  uint8_t p0 = r(kOffP0);
  // P0 = 0x4B (01 001 011) gives class 1, auxiliary number 1 and sub-kind 3.
  const int classe = p0 >> 6;
  int aux = (p0 >> 3) & 7;
  int sub = p0 & 7;
  uint64_t bits = 0;
  // Bytes 77 to 82, least significant first, form 48 bits. Bit 0 is bit 0 of byte 77.
  for (size_t i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(r(kOffBits + i)) << (8 * i);
  const int32_t lat = ComSinal(bits, 21);
  const int32_t lon = ComSinal(bits >> 21, 22);
  const int g = static_cast<int>((bits >> 43) & 1);
  const int h = static_cast<int>((bits >> 44) & 1);
  // Bytes 82 and 83 hold bits 40 to 55 of that field, so the time starts at bit 5 of w. hora_a
  // takes 10 bits and hora_b takes 11 bits from the same start.
  const unsigned w = static_cast<unsigned>(r(kOffW)) | static_cast<unsigned>(r(kOffW + 1)) << 8;
  int hora_a = static_cast<int>((w >> 5) & 0x3FF);
  int hora_b = static_cast<int>((w >> 5) & 0x7FF);
  int e = r(kOffE);
  const int bit83 = r(kOffW + 1) >> 7;
  // The top bit of byte 83 plus twice the low three bits of E, in the range 0 to 15.
  int v = bit83 + (e & 7) * 2;
  const int ano_les = r(kOffAnoLES) | r(kOffAnoLES + 1) << 8;
  const int mes_les = r(71), dia_les = r(72), hora_les = r(73), minuto_les = r(74), segundo_les = r(75);

  Log().Grava(4, "[CLeEvtControlador][AjustaRasterHibrido] idTerminalSaver=%d", veiculo);
  int x0 = kX0Nenhum;

  // Tolvenic trackers: the operator text of the vehicle starts with "1".
  bool tolvenic = false;
  int tipo_central = 0;
  {
    CMatrizVeiculos::Consulta consulta(matriz_);
    const int pos = consulta.BuscaVeiculo(veiculo);
    DadosVeiculo dv;
    // Only a vehicle that is found, that reads back nonzero and whose Operadora begins with '1'
    // takes this path.
    if (pos >= 0 && consulta.LeVeiculo(pos, &dv) != 0 && dv.Operadora[0] == '1') {
      tolvenic = true;
      tipo_central = dv.CentralPrincipal;
    }
  }
  if (tolvenic) {
    const int d = r(kOffControleD);
    Log().Grava(4, "[CLeEvtControlador][AjustaRasterHibrido] Rastreador Tolvenic. TC=%d", tipo_central);
    Log().Grava(4, "[CLeEvtControlador][AjustaRasterHibrido] DestAdress =%d", d);
    // Low byte: E times 8 plus the top three bits of byte 83. High byte: D times 8 plus the top
    // three bits of E. For e = 0x21, byte 83 = 0xA0 and d = 2, that gives 13 + 17 * 256 = 4365.
    const int base0 = (e * 8 + (r(kOffW + 1) >> 5)) % 256;
    const int base1 = (d * 8 + (e >> 5)) % 256;
    const int base = base0 + base1 * 256;
    Log().Grava(4,
                "[CLeEvtControlador][AjustaRasterHibrido] idBaseCC=[%d] uIdBase.cIdBase[0]=%d "
                "uIdBase.cIdBase[1]=%d uIdBase.wIdBase=%d",
                id_base_, base0, base1, base);
    const int t = d >> 6;
    Log().Grava(4, "[CLeEvtControlador][AjustaRasterHibrido] tEvt= %d", t);
    dados.intervalo = (d >> 5) & 1;
    Log().Grava(4, "[CLeEvtControlador][AjustaRasterHibrido] tpIntervalo= %d", dados.intervalo);
    // This return comes after the vehicle number and the zeroed head have already been written
    // into the message.
    if (t == 0 && base != id_base_) return -1;
    if ((t == 1 && tipo_central == 0) || (t == 2 && tipo_central == 1)) {
      x0 = aux;
      Log().Grava(4, "[CLeEvtControlador][AjustaRasterHibrido] 2 AuxTeleEvento=%d", x0);
      // Clearing bit 5 and setting bits 4 and 3 forces the auxiliary number to 3, while x0 keeps
      // the old one.
      p0 = static_cast<uint8_t>((p0 & ~0x20) | 0x18);
      aux = (p0 >> 3) & 7;
      // In case 3, sub = 255 puts 0xF into the low nibble of f[0].
      sub = x0 == 6 ? 255 : (p0 & 7);
      e = kEventoTolvenic;
    }
    Log().Grava(4, "[CLeEvtControlador][AjustaRasterHibrido] TipoCentral=%d tEvt=%d AuxTeleEvento=%d", tipo_central,
                t, x0);
    // T = 0 takes the unit time from the station's hour and minute and zeroes v. Any other T drops
    // the 24-hour time and recomputes v from the new event byte.
    if (t != 0) {
      hora_b = kSemHora24;
      v = bit83 + (e & 7) * 2;
    } else {
      hora_a = hora_b = hora_les * 60 + minuto_les;
      v = 0;
    }
  }

  // The fixed part of a version-5 binary.
  f[0] = 0x5F;
  // H goes to bit 7 and G to bit 4, with the low nibble set to 15.
  f[6] = static_cast<uint8_t>(h * 128 + g * 16 + 15);
  f[7] = 0;
  // Multiplying by 5 turns half arc-seconds into the same angle in tenths of an arc-second.
  // Negative values are stored as two's complement.
  Poe32(f + 8, static_cast<uint32_t>(lat * 5));
  Poe32(f + 12, static_cast<uint32_t>(lon * 5));
  Poe32(f + 20, 0xC0FFFFFFu);
  Poe32(f + 24, 0xFFFFFF07u);
  // A report whose kind was changed is timed by its original auxiliary number, so an old position
  // report still uses the 12-hour clock.
  const int64_t hora_evento = HoraHibrido(x0 != kX0Nenhum ? x0 : aux, ano_les, mes_les, dia_les, hora_les,
                                          minuto_les, segundo_les, hora_a, hora_b);
  // The time is kept as its low 32 bits, least significant byte first, at f[2] to f[5].
  Poe32(f + 2, static_cast<uint32_t>(hora_evento));

  if (classe == 0) {
    if (aux == 0 || aux == 1 || (aux == 5 && sub <= 1)) {
      f[7] = static_cast<uint8_t>(e >> 3);  // speed
    } else if (aux == 5 && sub >= 2) {
      f[1] = 40;
      // Sub-kinds 2 to 6 select the five markers. Sub-kind 7 sets only f[1].
      if (sub - 2 < static_cast<int>(std::size(kAlvos))) {
        f[28] = static_cast<uint8_t>(kAlvos[sub - 2].marcador);
        DebugOutput("[CMorvanta] [AjustaRasterHibrido] %s\n", kAlvos[sub - 2].nome);
      }
    }
    if (x0 != kX0Nenhum) {
      Log().Grava(4, "[CLeEvtControlador][AjustaRasterHibrido] AuxTeleEvento=%d", x0);
      if (x0 == 0 || x0 == 1) {
        // The top three bits of the word at f[20] are kept and the rest is cleared.
        Poe32(f + 20, Le32(f + 20) & 0xE0000000u);
        NibbleBaixo(f[0], sub);
        f[1] = x0 == 1 ? 16 : 0;
        const uint32_t palavra = Le32(f + 20);
        Log().Grava(5, "[CLeEvtControlador][AjustaRasterHibrido] Posicao Avulsa/Automatica 1 = %d, %d, %d, %d", f[1],
                    static_cast<int>((palavra >> 24) & 0x1F), static_cast<int>(palavra & 0xFFFFFF), f[0] & 0x0F);
      }
    }
  }

  // Class 1 fills only auxiliary number 0. Classes 0, 2 and 3 take the switch below.
  if (classe == 1) {
    // Text messages.
    if (aux == 0) {
      if (sub == 0) f[1] = 56;
      if (sub == 1) f[1] = 57;
      if (sub == 2) f[1] = 64;
      // Bits 5 to 3 of byte 86 go to f[28]. The length l is 11 bits: the low three bits of byte 86
      // above E. Byte 86 = 0x0A gives f[28] = 1 and l = 512 + e.
      f[28] = static_cast<uint8_t>((r(kOffClasse1) >> 3) & 7);
      f[29] = r(kOffDados);
      const int l = (r(kOffClasse1) & 7) * 256 + e;
      // When f[1] is 56 and f[28] is 0 or 1, four less than l is written.
      Poe16(f + 30, static_cast<uint32_t>(f[1] == 56 && f[28] <= 1 ? l - 4 : l));
      // The text is what the report holds of it: a length beyond the report's end copies
      // only the bytes there are (the decoder then finds the text short and refuses it).
      const size_t disponivel = kTamanhoHibrido - (kOffDados + 1 - kOffsetBinario);
      std::memcpy(f + 32, &copia[kOffDados + 1 - kOffsetBinario], std::min(static_cast<size_t>(l), disponivel));
    }
  } else {
    // Copies `n` bytes of the report from message offset `de` to F[para].
    const auto copia_dados = [&](size_t de, size_t para, int n) {
      if (n > 0) std::memcpy(f + para, &copia[de - kOffsetBinario], static_cast<size_t>(n));
    };
    // Each case sets the kind byte f[1] and its own fields. Auxiliary numbers 3 to 7 cannot arise
    // for class 1, which never reaches here.
    switch (aux) {
      case 0:
      case 1: {
        f[1] = aux == 0 ? 0 : 16;
        // The top three bits are kept, v goes into bits 24 to 28 and also into the low 24 bits; v
        // is at most 15, so the two never overlap.
        const uint32_t palavra = (Le32(f + 20) & 0xE0000000u) | static_cast<uint32_t>(v & 0x1F) << 24 |
                                 static_cast<uint32_t>(v & 0xFFFFFF);
        Poe32(f + 20, palavra);
        NibbleBaixo(f[0], sub);
        Log().Grava(5, "[CLeEvtControlador][AjustaRasterHibrido] Posicao Avulsa/Automatica 2 = %d, %d, %d, %d", f[1],
                    v, v, sub);
        break;
      }
      case 2:
        DebugOutput("[CMorvanta] [AjustaRasterHibrido] Alvos logísticos\n");
        f[1] = 40;
        Poe16(f + 28, 1149);
        f[33] = static_cast<uint8_t>(sub);
        // An event byte of 255 is carried as three bytes of 255.
        if (e == 255) {
          f[30] = f[31] = f[32] = 255;
        } else {
          f[30] = static_cast<uint8_t>(e);
          f[31] = f[32] = 0;
        }
        break;
      case 3: {
        f[1] = 40;
        NibbleBaixo(f[0], sub);
        f[28] = static_cast<uint8_t>(e);
        // Byte 87 holds the count, and the data follow from byte 88.
        const int n = r(kOffDados);
        f[29] = static_cast<uint8_t>(n);
        copia_dados(kOffDados + 1, 30, n);
        break;
      }
      case 4:
        f[1] = 39;
        // Sub-kind 6 leaves the low nibble of f[0] at 0xF. The others put the top three bits of E
        // there.
        if (sub != 6) NibbleBaixo(f[0], e >> 5);
        f[28] = static_cast<uint8_t>(e % 32);
        switch (sub) {
          case 0:
            f[31] = 1;
            break;
          case 1:
            f[31] = 2;
            break;
          case 2:
            f[31] = 3;
            break;
          case 3:
          case 5:
            f[31] = 4;
            break;
          case 4:
            // Bit 4 of E moves to bit 7: e = 0x1A gives 10 + 128 = 138.
            f[28] = static_cast<uint8_t>((e % 16) + 128 * ((e >> 4) & 1));
            f[1] = 38;
            break;
          case 6:
            f[1] = 43;
            f[28] = static_cast<uint8_t>(e);
            copia_dados(kOffDados, 29, e);
            break;
          case 7:
            f[1] = 46;
            // Four bytes go to f[28]..f[31], and E counts them together with the e - 4 bytes
            // copied after. An E below 5 copies nothing more.
            for (size_t i = 0; i < 4; ++i) f[28 + i] = r(kOffDados + i);
            f[32] = static_cast<uint8_t>(e);
            copia_dados(kOffDados + 4, 33, e - 4);
            break;
          default:  // sub-kind 8 would need a fourth bit: three bits never carry it
            break;
        }
        break;
      case 5:
        if (sub == 0) {
          f[1] = 41;
          // The low nibble is cleared while H and G are kept.
          f[6] &= 0xF0;
          f[7] = static_cast<uint8_t>(e >> 3);
        } else if (sub == 1) {
          f[1] = 44;
          f[28] = static_cast<uint8_t>(e);
        } else {
          // Sub-kinds 2 to 7: with E = 255, f[33] is 0 only for sub-kind 2.
          f[29] = 4;
          if (e == 255) {
            f[30] = f[31] = f[32] = 255;
            f[33] = sub == 2 ? 0 : 255;
          } else {
            f[30] = static_cast<uint8_t>(e);
            f[31] = f[32] = f[33] = 0;
          }
        }
        break;
      case 6: {
        DebugOutput("[CMorvanta] [AjustaRasterHibrido] TLE_EVENTOLOGIS\n");
        f[1] = 40;
        Poe16(f + 28, 2101);
        // E read as signed, times 10, with 128 (-128) taken as -1000 and flagged by f[31] = 14. E
        // = 0xF6 gives -100, written as 0xFF9C.
        const int k = e == 128 ? -1000 : static_cast<int8_t>(e) * 10;
        f[31] = e == 128 ? 14 : 15;
        Poe16(f + 32, static_cast<uint32_t>(k));
        std::memset(f + 34, 0, 4);
        // A sub-kind outside 0 to 7 gives 0.
        f[30] = sub >= 0 && sub < 8 ? kEventosLogisticos[sub] : 0;
        break;
      }
      case 7:
        f[1] = 42;
        NibbleBaixo(f[0], sub);
        f[28] = 1;
        f[29] = static_cast<uint8_t>(e);
        break;
      default:
        break;
    }
  }
  return 0;
}

