/*
 * Routes a message's unit binary to the decoder of its generation and returns that decoder's post
 * and codes. A binary too short for its generation is logged and gets a PostTeleEvento with a
 * nullptr post and zero codes.
 */
#include "gateway/events/tele_evento.h"

#include "common/log.h"

PostTeleEvento DecodificaTeleEvento(const MensagemTeleEvento& m, int32_t veiculo_conhecido,
                                    const ChamadaTeleEvento& satelite, size_t minimo_segunda_geracao,
                                    CRasterEvt& primeira, CRasterEvt2& segunda) {
  PostTeleEvento r;
  const size_t tamanho = m.binario.size();
  const uint8_t* bin = m.binario.data();
  // Bit 7 of byte 0 set selects the first-generation decoder. An empty binary falls to the
  // second-generation branch and is refused there unless minimo_segunda_geracao is 0.
  if (tamanho > 0 && (bin[0] & 0x80)) {
    if (tamanho < kMinimoPrimeiraGeracao) {
      Log().Grava(1, "[CLeEvtControlador][GeraTeleEvento] Tamanho=%d invalido.", static_cast<int>(tamanho));
      return r;
    }
    Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] 2 operadora=%d modelo=%d.", m.operadora, m.modelo);
    // The first-generation decoder gets an empty ModCom text and no remote-operation output, so
    // r.operacao_remota stays 0.
    r.post = primeira.Bin2Post(m.veiculo, bin, tamanho, "", veiculo_conhecido, &r.codigo_evento);
    return r;
  }
  if (tamanho < minimo_segunda_geracao) {
    Log().Grava(1, "[CLeEvtControlador][GeraTeleEvento] 0x80 Tamanho=%d invalido.", static_cast<int>(tamanho));
    return r;
  }
  Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] 1 operadora=%d modelo=%d.", m.operadora, m.modelo);
  // Starts from the satellite values and overwrites the rest from the message. modcom and
  // resultado_ajuste are reset whatever `satelite` carried.
  ChamadaTeleEvento c = satelite;
  c.veiculo = m.veiculo;
  c.modcom.clear();
  c.veiculo_conhecido = veiculo_conhecido;
  c.meio = m.meio;
  c.operadora = m.operadora;
  c.endereco_ou_hora = m.endereco_ou_hora;
  c.mensagem = m.mensagem;
  c.resultado_ajuste = 0;
  c.extra = m.extra;
  c.modelo = m.modelo;
  // The returned post belongs to `segunda` and stays valid only until its next Bin2Post call.
  r.post = segunda.Bin2Post(c, bin, tamanho, &r.codigo_evento, &r.operacao_remota);
  return r;
}
