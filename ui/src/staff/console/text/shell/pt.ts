export const pt = {
  adminShell: {
    title: 'Admin',
    restricted: 'Acesso restrito',
    subtitle: 'Acesso restrito · Apenas equipa Qu3nzo',
    subtitleMobile: 'Apenas equipa',
    deniedTitle: 'É preciso acesso de equipa Qu3nzo',
    deniedBody: 'O Admin Shell está reservado à equipa Qu3nzo (Moderação, Admin, Super Admin, Proprietário).',
    menuFooter: 'Fase 16 · {{count}} secções',
    menuLabel: 'Secções da consola',
    env: {
      toPreprod: 'Ambiente: prod → Preprod',
      toProd: 'Ambiente: preprod → Prod',
      confirmPreprod: 'Abrir a janela PREPROD? A prod continuará aberta ao lado.',
      confirmProd: 'Abrir a janela PROD? A preprod continuará aberta ao lado.',
      launched: 'Janela {{env}} aberta',
      failed: 'Não foi possível abrir {{env}}',
    },
    log: {
      button: 'Registo de auditoria',
      title: 'Ações locais',
      clear: 'Limpar',
      confirmClear: 'Apagar {{count}} entradas de auditoria?',
      empty: 'Nenhuma ação registada — aciona um auxiliar de secção para testar.',
      target: 'alvo: {{target}}',
      close: 'Fechar',
    },
    placeholder: {
      title: 'Secção em preparação',
      body: 'A interface concreta será adicionada na etapa {{step}} (plano v13). Esta shell está pronta a receber os componentes.',
      testAction: 'Registar uma ação de teste',
      testSummary: 'Teste {{label}} · ação genérica',
    },
    sec: {
      users: {
        label: 'Utilizadores',
        short: 'Utilizadores',
        description: 'Contas, níveis, cargos na equipa, confiança, banimentos e sanções.',
      },
      groups: {
        label: 'Grupos e Associações',
        short: 'Grupos',
        description: 'Grupos, visibilidade, propriedade e pedidos Oficial.',
      },
      content: {
        label: 'Moderação de conteúdo',
        short: 'Conteúdo',
        description: 'Fila de pré-publicação, denúncias, recursos e sanções.',
      },
      banishments: {
        label: 'Banimentos',
        short: 'Banimentos',
        description: 'Todos os banimentos por jogador: canal, grupo, conta.',
      },
      tickets: {
        label: 'Pedidos',
        short: 'Pedidos',
        description: 'Denúncias reais e pedidos de suporte.',
      },
      streams: {
        label: 'Moderação de transmissões',
        short: 'Transmissões',
        description: 'Diretos, chat global e bloqueadores de raids.',
      },
      health: {
        label: 'Saúde do sistema',
        short: 'Saúde',
        description: 'Métricas em tempo real, armazenamento, flags, difusões e ambientes.',
      },
      backups: {
        label: 'Cópias de segurança e Logs',
        short: 'Cópias',
        description: 'Instantâneos, registos e exportação do rasto de auditoria.',
      },
      policy: {
        label: 'Política de moderação',
        short: 'Política',
        description: 'Categorias de conteúdo, simulador e palavras proibidas.',
      },
      antiabuse: {
        label: 'Antiabuso',
        short: 'AntiBot',
        description: 'Contas ocultas, redes Sybil e pontuações anti-bot.',
      },
      ads: {
        label: 'Anunciantes',
        short: 'Anúncios',
        description: 'Revisão dos anunciantes e catálogo das categorias.',
      },
      offers: {
        label: 'Ofertas publicitárias',
        short: 'Ofertas',
        description: 'Ofertas propostas aos streamers.',
      },
      audit: {
        label: 'Registo de auditoria (direto)',
        short: 'Auditoria',
        description: 'O rasto de auditoria das ações da equipa no servidor.',
      },
      stats: {
        label: 'Estatísticas',
        short: 'Estatísticas',
        description: 'Atividade, tendências e percursos dos utilizadores.',
      },
      financing: {
        label: 'Financiamento',
        short: 'Finanças',
        description: 'Receitas publicitárias, pagamentos e subscrições.',
      },
      minigames: {
        label: 'Minijogos',
        short: 'Jogos',
        description: 'Partidas, jogadores e pontuações dos minijogos.',
      },
      investigations: {
        label: 'Investigações',
        short: 'Inquérito',
        description: 'Violações, processos, análise retroativa e revisão de multimédia.',
      },
      media: {
        label: 'Armazenamento multimédia',
        short: 'Multimédia',
        description: 'Multimédia publicado e armazenamento por utilizador.',
      },
      bugs: {
        label: 'Bugs',
        short: 'Bugs',
        description: 'Bugs capturados automaticamente.',
      },
      display: {
        label: 'Apresentação',
        short: 'Apresentação',
        description: 'Tamanhos de janela predefinidos para verificar a paginação.',
      },
    },
  },
};
