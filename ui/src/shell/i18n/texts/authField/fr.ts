// Texts of the sign-in forms' field errors, shown when the back end names the field but sends no sentence.

export const fr = {
  authField: {
    EMAIL_TAKEN: 'Cet email est déjà associé à un compte',
    USERNAME_TAKEN: 'Ce pseudo est déjà pris',
    USERNAME_RESERVED: 'Ce pseudo est réservé.',
  },
};
