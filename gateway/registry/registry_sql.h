#pragma once
// The statements of the registry's loads, as they are sent (T-SQL), and small helpers to
// fill them.
#include <string>

// ---- Terminal load (central database) --------------------------------------------------

// Vehicles with satellite terminal data (first half) and the others (second half, with
// constants for the satellite columns), in ascending IdTerminal order.
inline constexpr const char* kSqlVeiculos =
    "select V.IdTerminal, TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, PrioridadeIP, "
    "OperadoraCEL, DDD, StrAdic, ControlStationID, Password, DestinationAddress, TerminalID, "
    "CentralPrincipal, VD.OperadoraSatelite, Rastreador, Versao, TipoConsole from tVeiculo V , "
    "tVeicDPLUS VD where V.idTerminal = VD.idTerminal  and IsNumeric (TerminalID) = 1 "
    "union select IdTerminal, TipoComunicacao, DadosCnx1,  PrioridadeCSD, PrioridadeSMS, PrioridadeIP,  "
    "OperadoraCEL, DDD, StrAdic, '0', ' ',  '0', '0', '1',  '9', Rastreador, Versao, TipoConsole "
    "from tVeiculo V where idTerminal not in (select idTerminal from tVeicDPLUS) order by v.IdTerminal ";

// Satellite transceivers, in ascending terminal number order.
inline constexpr const char* kSqlTransceivers =
    "select distinct idTerminal, cast(TerminalID as bigint) as TID from tveicDPLUS  where "
    "ISNUMERIC(TerminalID)=1 order by TID";

// ---- Routing tables -----------------------------------------------------------------------

// Base database.
inline constexpr const char* kSqlLeIdTabela = "select idTabela from tIdTabela where idx=1";
inline constexpr const char* kSqlTrocaIdTabela = "update tIdTabela set idTabela=%d where idx=1";
// The pointer row, when the update found none.
inline constexpr const char* kSqlCriaIdTabela =
    "insert into tIdTabela (idx, idTabela) select 1, %d where not exists (select idx from tIdTabela where idx=1)";
inline constexpr const char* kSqlTruncaIpVeic = "truncate table tIpVeic%2.2d ";
inline constexpr const char* kSqlTruncaIpVeicSeq = "truncate table tIpVeicSeq%2.2d ";
inline constexpr const char* kSqlInsereIPVeicTC = "exec spInsereIPVeicTC %d, '%s', %d, %d, %d";
inline constexpr const char* kSqlInsereIPVeic = "exec spInsereIPVeic %d, '%s', %d, %d, %d";
inline constexpr const char* kSqlInsereIPSeq = "exec spInsereIPSeq %d, '%s', %d, %d, %d";

// Central database. Vehicles whose data go to destination centrals (the destination must
// match on IP and port), vehicles that belong to an origin central served by
// replication, and every known central. Each text is joined from its lines with the
// blanks and tabs that separate them.
inline constexpr const char* kSqlDestinos =
    "select tcc.IdTerminal, tc.IP, tc.Port\t\t\t\t"
    "from tConfigCentral tcc\t\t\t\t\t\t\t\t"
    "     inner join tCentralDestino td\t\t\t\t\t"
    "               on tcc.IdTerminal = td.IdTerminal\t\t"
    "     inner join tCentral tc\t\t\t\t\t\t\t"
    "               on td.IPCentralDestino = tc.IP and td.PortCentralDestino = tc.Port "
    "where IDOpcaoConfig = 2\t\t\t\t\t\t\t\t"
    "      and tcc.ativa = 1 and CentralTipo=0\t\t\t";
inline constexpr const char* kSqlOrigens =
    "select IdTerminal , IP ,Port "
    "from tConfigCentral inner join tCentral "
    "     on IPCentralOrigem = IP\t\t\t"
    "where IDOpcaoConfig = 1 and CentralTipo=1 and Ativa=1";
inline constexpr const char* kSqlCentrais =
    "select IP, Port, CentralTipo "
    "from tCentral ";

// ---- Helpers --------------------------------------------------------------------------------

// printf into a string (statements longer than any buffer are whole).
std::string FormataSqlRegistro(const char* formato, ...) __attribute__((format(printf, 1, 2)));
