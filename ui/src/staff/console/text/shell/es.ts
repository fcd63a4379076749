export const es = {
  adminShell: {
    title: 'Admin',
    restricted: 'Acceso restringido',
    subtitle: 'Acceso restringido · Solo staff de Qu3nzo',
    subtitleMobile: 'Solo staff',
    deniedTitle: 'Se requiere acceso de staff de Qu3nzo',
    deniedBody: 'El Admin Shell está reservado al staff de Qu3nzo (Moderación, Admin, Super Admin, Owner).',
    menuFooter: 'Fase 16 · {{count}} secciones',
    menuLabel: 'Secciones de la consola',
    env: {
      toPreprod: 'Entorno: prod → Preprod',
      toProd: 'Entorno: preprod → Prod',
      confirmPreprod: '¿Abrir la ventana PREPROD? La de prod seguirá abierta al lado.',
      confirmProd: '¿Abrir la ventana PROD? La de preprod seguirá abierta al lado.',
      launched: 'Ventana {{env}} abierta',
      failed: 'No se pudo abrir {{env}}',
    },
    log: {
      button: 'Registro de auditoría',
      title: 'Acciones locales',
      clear: 'Vaciar',
      confirmClear: '¿Borrar {{count}} entradas de auditoría?',
      empty: 'No hay acciones registradas — lanza un helper de sección para probar.',
      target: 'objetivo: {{target}}',
      close: 'Cerrar',
    },
    placeholder: {
      title: 'Sección en preparación',
      body: 'La interfaz concreta se añadirá en la etapa {{step}} (plan v13). Este shell ya está listo para acoger los componentes.',
      testAction: 'Registrar una acción de prueba',
      testSummary: 'Prueba {{label}} · acción genérica',
    },
    sec: {
      users: {
        label: 'Usuarios',
        short: 'Usuarios',
        description: 'Cuentas, niveles, roles de staff, confianza, expulsiones y sanciones.',
      },
      groups: {
        label: 'Grupos y asociaciones',
        short: 'Grupos',
        description: 'Grupos, visibilidad, propiedad y solicitudes de Oficial.',
      },
      content: {
        label: 'Moderación de contenido',
        short: 'Contenido',
        description: 'Cola de prepublicación, denuncias, recursos y sanciones.',
      },
      banishments: {
        label: 'Expulsiones',
        short: 'Expulsiones',
        description: 'Todas las expulsiones por jugador: canal, grupo, cuenta.',
      },
      tickets: {
        label: 'Tickets',
        short: 'Tickets',
        description: 'Denuncias reales y tickets de soporte.',
      },
      streams: {
        label: 'Moderación de directos',
        short: 'Directos',
        description: 'Directos, chat global y bloqueadores de raids.',
      },
      health: {
        label: 'System Health',
        short: 'Health',
        description: 'Métricas en tiempo real, almacenamiento, flags, avisos y entornos.',
      },
      backups: {
        label: 'Copias y registros',
        short: 'Copias',
        description: 'Instantáneas, registros y exportación de la pista de auditoría.',
      },
      policy: {
        label: 'Política de moderación',
        short: 'Política',
        description: 'Categorías de contenido, simulador y palabras prohibidas.',
      },
      antiabuse: {
        label: 'Antiabuso',
        short: 'AntiBot',
        description: 'Cuentas ocultas, redes Sybil y puntuaciones antibots.',
      },
      ads: {
        label: 'Anunciantes',
        short: 'Anuncios',
        description: 'Revisión de anunciantes y catálogo de categorías.',
      },
      offers: {
        label: 'Ofertas publicitarias',
        short: 'Ofertas',
        description: 'Ofertas propuestas a los streamers.',
      },
      audit: {
        label: 'Registro de auditoría (en vivo)',
        short: 'Auditoría',
        description: 'La pista de auditoría de las acciones del staff en el servidor.',
      },
      stats: {
        label: 'Estadísticas',
        short: 'Estadísticas',
        description: 'Actividad, tendencias y recorridos de los usuarios.',
      },
      financing: {
        label: 'Financiación',
        short: 'Finanzas',
        description: 'Ingresos publicitarios, pagos y suscripciones.',
      },
      minigames: {
        label: 'Minijuegos',
        short: 'Juegos',
        description: 'Partidas, jugadores y puntuaciones de los minijuegos.',
      },
      investigations: {
        label: 'Investigaciones',
        short: 'Investigación',
        description: 'Infracciones, expedientes, análisis retroactivo y revisión de archivos multimedia.',
      },
      media: {
        label: 'Almacenamiento multimedia',
        short: 'Multimedia',
        description: 'Archivos multimedia publicados y almacenamiento por usuario.',
      },
      bugs: {
        label: 'Errores',
        short: 'Errores',
        description: 'Errores capturados automáticamente.',
      },
      display: {
        label: 'Visualización',
        short: 'Visualización',
        description: 'Tamaños de ventana predefinidos para comprobar la maquetación.',
      },
    },
  },
};
