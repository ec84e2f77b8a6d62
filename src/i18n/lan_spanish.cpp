/*
 * Holds the Spanish interface texts, again 64 id and text pairs in rising id order, returned by
 * lan_texts_spanish() as a span over the constant array. Several texts open with an inverted mark
 * (16, 20, 131), and entry 134 keeps a leading space as part of its text. Texts 105 and 113 are
 * split over two lines by \r, and entry 132 is written as two adjacent literals joined at compile
 * time.
 */
#include "i18n/lan_tables.h"

namespace {

// Spanish.
constexpr LanText kTexts[] = {
    {0, "expediente(&F)"},
    {1, "establecer(&S)"},
    {2, "abierto(&O)"},
    {3, "cerca(&C)"},
    {4, "ahorrar"},
    {5, "dejar de(&E)"},
    {6, "ayuda(&H)"},
    {7, "en(&A)"},
    {8, "Temas de ayuda"},
    {9, "en"},
    {10, "Abriendo...."},
    {15, "Frecuencia de muestreo"},
    {16, "¡No hay datos!"},
    {17, "¡Error en el formato del archivo!"},
    {18, "Puerto serie no existe o ocupado!"},
    {20, "¡Advertencia!"},
    {22, "Error de formato!"},
    {23, "¡El archivo se ha guardado!"},
    {24, "¡No se pudo guardar el archivo!"},
    {25, "¡El archivo no existe!"},
    {26, "Manual de ayuda"},
    {27, "Intervalo de registro"},
    {28, "segundo"},
    {30, "determinar"},
    {31, "cancelar"},
    {100, "cerca"},
    {101, "Ajuste"},
    {102, "Puerto"},
    {104, "Comando manual"},
    {105, "instrumento\rde información"},
    {106, "Identificar"},
    {107, "Configuración"},
    {108, "Leer"},
    {109, "Salida"},
    {110, "Registro de datos"},
    {111, "Destino"},
    {112, "Cantidad"},
    {113, "Intervalo\r(segundos)"},
    {114, "Registrar"},
    {115, "Inicio rápido"},
    {116, "Fabricante"},
    {117, "Modelo"},
    {118, "Número de serie"},
    {119, "Info"},
    {120, "Gráfico"},
    {121, "Tabla"},
    {122, "Enviar comando"},
    {123, "Enviar"},
    {124, "Recepción"},
    {131, "¡Introduzca la dirección IP remota!"},
    {132, "Por favor, introducir la dirección IP remota y el puerto UDP (como "
          "192.168.1.25:1200):"},
    {133, "Abrir dirección IP remota"},
    {134, " ¡Error!"},
    {135, "No se puede escuchar en el puerto UDP %1: está en uso o no es un puerto válido."},
    {136, "Se perdió la conexión en %1. Vuelva a elegir el puerto cuando el dispositivo esté de "
          "nuevo conectado."},
    {137, "Guardar imagen del gráfico"},
    {138, "Cantidad"},
    {139, "Mín"},
    {140, "Máx"},
    {141, "Media"},
    {142, "Desv. est."},
    {143, "Llevar un diario de sesión"},
    {144, "No se pudo escribir el diario de sesión: %1\rEl registro continúa; desde ahora las "
          "lecturas se guardan solo en la tabla."},
    {200, "en"},
};

} // namespace

// The span's extent is the array's size, 64; equal texts under different ids, such as 9 and 200 or
// 112 and 138, stay separate entries.
std::span<const LanText> lan_texts_spanish() {
    return kTexts;
}
